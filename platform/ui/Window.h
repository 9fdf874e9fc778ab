#pragma once

#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace vorlane::platform {

// The top of a tree of views on screen. A window is its own window(); its safe-area insets
// are set by the host (setSafeAreaInsets) and reach the views inside it. Main thread only,
// except keyWindow().
class Window : public View {
 public:
  // A window covering the main screen's bounds.
  static std::shared_ptr<Window> create();
  static std::shared_ptr<Window> create(CGRect frame);

  std::shared_ptr<ViewController> rootViewController() const { return rootViewController_; }
  // Holds the controller strongly. The former root's view leaves the window; the new root's
  // view is loaded (when it was not), given the window's bounds and added as a subview;
  // layout passes keep it filling the window.
  void setRootViewController(std::shared_ptr<ViewController> controller);

  // Shows the window and makes it the key window.
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  bool isHidden() const { return hidden_; }
  // The key window of the process, nullptr when none (or it is gone). Any thread.
  static std::shared_ptr<Window> keyWindow();

  // Keeps the root view controller's view filling the window.
  void layoutSubviews() override;
  // A window ends the responder chain.
  std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

 protected:
  explicit Window(CGRect frame) : View(frame) {}

 private:
  std::shared_ptr<ViewController> rootViewController_;
  bool hidden_ = true;
};

}  // namespace vorlane::platform
