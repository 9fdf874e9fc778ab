#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Coder.h"
#include "platform/ui/Responder.h"
#include "platform/ui/View.h"

namespace vorlane::platform {

// Where an app's resources live. Only stored: this view system loads no interface files.
struct Bundle {
  std::string path;
  friend bool operator==(const Bundle&, const Bundle&) = default;
};

// Manages one view, loaded on first use. Owned through std::shared_ptr; main thread only.
// The view holds its controller weakly (for the responder chain), the controller holds its
// view strongly.
//
// Deriving: as for View, give the derived class protected constructors and a static
// create(...); for creation from a stored layout return
// keepIfDecoded(std::shared_ptr<Derived>(new Derived(coder))).
class ViewController : public Responder {
 public:
  // Both optional; kept for the app (nibName(), nibBundle()), never read by the view system.
  static std::shared_ptr<ViewController> create(std::optional<std::string> nibName = std::nullopt,
                                                std::optional<Bundle> bundle = std::nullopt);
  // nullptr when the stored layout cannot be decoded: it is unreadable, or its "nibName"
  // holds something other than text.
  static std::shared_ptr<ViewController> create(const Coder& coder);

  // The view, loaded when there is none yet: loadView(), then (when loadView() set no view)
  // a plain view with the main screen's bounds, then viewDidLoad(). Each load runs
  // viewDidLoad() once; a view() call made from inside loadView() gets what is set so far.
  std::shared_ptr<View> view();
  std::shared_ptr<View> viewIfLoaded() const { return view_; }
  bool isViewLoaded() const { return view_ != nullptr; }
  void loadViewIfNeeded() { view(); }
  // Replaces the view without running viewDidLoad(); nullptr unloads it, so the next view()
  // loads again.
  void setView(std::shared_ptr<View> view);

  // Override to make a view of your own and hand it to setView(). The base makes a plain
  // view with the main screen's bounds.
  virtual void loadView();
  // After the view has loaded. Override; call the base first.
  virtual void viewDidLoad() {}

  const std::optional<std::string>& nibName() const { return nibName_; }
  const std::optional<Bundle>& nibBundle() const { return nibBundle_; }

  // The superview of the controller's view (its window for a root view controller);
  // nullptr while the view is not loaded or not in a tree.
  std::shared_ptr<Responder> nextResponder() const override;

 protected:
  explicit ViewController(std::optional<std::string> nibName = std::nullopt,
                          std::optional<Bundle> bundle = std::nullopt)
      : nibName_(std::move(nibName)), nibBundle_(std::move(bundle)) {}
  explicit ViewController(const Coder& coder);

  bool decodedSuccessfully() const { return decoded_; }
  template <class T>
  static std::shared_ptr<T> keepIfDecoded(std::shared_ptr<T> controller) {
    return controller && controller->decodedSuccessfully() ? std::move(controller) : nullptr;
  }

 private:
  std::optional<std::string> nibName_;
  std::optional<Bundle> nibBundle_;
  std::shared_ptr<View> view_;
  bool loading_ = false;
  bool decoded_ = true;
};

}  // namespace vorlane::platform
