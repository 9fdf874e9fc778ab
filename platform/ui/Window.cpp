/*
 * Windows host their root view controller's view as a subview that fills the window.
 * makeKeyAndVisible() records the key window in a process-wide weak registry, so keyWindow() never
 * keeps a window alive.
 */
#include "platform/ui/Window.h"

#include <mutex>

#include "platform/runtime/WeakRegistration.h"
#include "platform/ui/Screen.h"

namespace vorlane::platform {

namespace {
WeakRegistration<Window>& keyWindowRegistry() {
  // Allocated and never freed, so the registry stays usable while statics are being destroyed.
  static auto& registry = *new WeakRegistration<Window>();
  return registry;
}
}  // namespace

std::shared_ptr<Window> Window::create() { return create(Screen::main()->bounds()); }

std::shared_ptr<Window> Window::create(CGRect frame) {
  return std::shared_ptr<Window>(new Window(frame));
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller) {
  if (controller == rootViewController_) return;
  auto former = std::move(rootViewController_);
  rootViewController_ = std::move(controller);
  if (former) {
    auto formerView = former->viewIfLoaded();
    // The former view is removed only while it is still directly in this window, so a view moved
    // elsewhere stays where it is.
    if (formerView && formerView->superview().get() == this) formerView->removeFromSuperview();
  }
  if (rootViewController_) {
    // view() loads the view when needed, so loadView() and viewDidLoad() run before it is sized
    // and added.
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    addSubview(view);
  }
}

void Window::makeKeyAndVisible() {
  hidden_ = false;
  keyWindowRegistry().set(std::static_pointer_cast<Window>(owningView()));
}

bool Window::isKeyWindow() const { return keyWindow().get() == this; }

std::shared_ptr<Window> Window::keyWindow() {
  return keyWindowRegistry().get();
}

void Window::layoutSubviews() {
  View::layoutSubviews();
  if (!rootViewController_) return;
  auto view = rootViewController_->viewIfLoaded();
  // Resized only while the root view is still a direct subview of this window.
  if (view && view->superview().get() == this) view->setFrame(bounds());
}

}  // namespace vorlane::platform
