#include "platform/ui/Window.h"

#include <mutex>

#include "platform/ui/Screen.h"

namespace vorlane::platform {

namespace {
struct KeyWindowRegistry {
  std::mutex mutex;
  std::weak_ptr<Window> window;
};
KeyWindowRegistry& keyWindowRegistry() {
  static KeyWindowRegistry registry;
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
    if (formerView && formerView->superview().get() == this) formerView->removeFromSuperview();
  }
  if (rootViewController_) {
    auto view = rootViewController_->view();
    view->setFrame(bounds());
    addSubview(view);
  }
}

void Window::makeKeyAndVisible() {
  hidden_ = false;
  auto& registry = keyWindowRegistry();
  std::lock_guard lock(registry.mutex);
  registry.window = std::static_pointer_cast<Window>(owningView());
}

bool Window::isKeyWindow() const { return keyWindow().get() == this; }

std::shared_ptr<Window> Window::keyWindow() {
  auto& registry = keyWindowRegistry();
  std::lock_guard lock(registry.mutex);
  return registry.window.lock();
}

void Window::layoutSubviews() {
  View::layoutSubviews();
  if (!rootViewController_) return;
  auto view = rootViewController_->viewIfLoaded();
  if (view && view->superview().get() == this) view->setFrame(bounds());
}

}  // namespace vorlane::platform
