/*
 * Creates view controllers and loads each one's view lazily: view() runs loadView(), falls back to
 * a plain view the size of the main screen, then calls viewDidLoad(). setView() keeps the view's
 * weak link back to its controller in step.
 */
#include "platform/ui/ViewController.h"

#include "platform/ui/Screen.h"

namespace vorlane::platform {

std::shared_ptr<ViewController> ViewController::create(std::optional<std::string> nibName,
                                                       std::optional<Bundle> bundle) {
  return std::shared_ptr<ViewController>(new ViewController(std::move(nibName), std::move(bundle)));
}

std::shared_ptr<ViewController> ViewController::create(const Coder& coder) {
  // keepIfDecoded turns a controller whose constructor cleared decoded_ into nullptr.
  return keepIfDecoded(std::shared_ptr<ViewController>(new ViewController(coder)));
}

ViewController::ViewController(const Coder& coder) {
  // An absent nibName is accepted; only an unreadable coder or a nibName that is not text fails.
  if (!coder.isReadable() || !coder.optionalKeyIsValid<std::string>(Coder::kNibNameKey)) {
    decoded_ = false;
    return;
  }
  nibName_ = coder.decode<std::string>(Coder::kNibNameKey);
}

std::shared_ptr<View> ViewController::view() {
  // Returning early while loading_ is set keeps loadView() from recursing into another load.
  if (view_ || loading_) return view_;
  // Holding self keeps this controller alive until viewDidLoad() returns.
  auto self = shared_from_this();  // an override may drop the last outside reference
  loading_ = true;
  loadView();
  loading_ = false;
  if (!view_) setView(View::create(Screen::main()->bounds()));
  viewDidLoad();
  return view_;
}

void ViewController::setView(std::shared_ptr<View> view) {
  if (view == view_) return;
  // The old view's link is cleared only while it still names this controller, so a view since
  // adopted by another controller keeps its link.
  if (view_ && view_->viewController_.lock().get() == this) view_->viewController_.reset();
  view_ = std::move(view);
  if (view_) {
    view_->viewController_ =
        std::static_pointer_cast<ViewController>(shared_from_this());
  }
}

void ViewController::loadView() { setView(View::create(Screen::main()->bounds())); }

std::shared_ptr<Responder> ViewController::nextResponder() const {
  return view_ ? view_->superview() : nullptr;
}

}  // namespace vorlane::platform
