/*
 * Tests the view tree. It covers subview order and moves, the refusal of cycles and null,
 * ownership between superviews and subviews, and window lookup with didMoveToWindow notices. It
 * also covers the responder chain, safe-area insets and coordinate conversion. RecordingView logs
 * every window change it is told about, and it can add a child from inside that notice to check
 * that such a child is told only once.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vorlane::platform {
namespace {

// Records each didMoveToWindow() with the window it saw, and can add a subview of its own
// on its first move into a window, as a banner view that builds its ad view does.
class RecordingView : public View {
 public:
  static std::shared_ptr<RecordingView> create(bool addsChildInWindow = false) {
    auto view = std::shared_ptr<RecordingView>(new RecordingView());
    view->addsChildInWindow_ = addsChildInWindow;
    return view;
  }

  void didMoveToWindow() override {
    View::didMoveToWindow();
    // The window is recorded even when it is null, so leaving a window shows up as a nullptr
    // entry.
    windowsSeen.push_back(window().get());
    // Checking child means the subview is added only on the first entry into a window; later moves
    // only record.
    if (addsChildInWindow_ && window() && !child) {
      child = RecordingView::create();
      addSubview(child);
    }
  }

  std::vector<Window*> windowsSeen;  // raw: a window holds its views
  std::shared_ptr<RecordingView> child;

 private:
  RecordingView() = default;
  bool addsChildInWindow_ = false;
};

// Reduces the subview list to addresses so the expected order can be written as a plain vector.
std::vector<View*> raw(const std::vector<std::shared_ptr<View>>& views) {
  std::vector<View*> out;
  for (const auto& view : views) out.push_back(view.get());
  return out;
}

TEST(ViewTree, AddMoveBringToFrontAndRemove) {
  auto root = View::create();
  auto other = View::create();
  auto a = View::create(), b = View::create(), c = View::create();
  root->addSubview(a);
  root->addSubview(b);
  root->addSubview(c);
  EXPECT_EQ(raw(root->subviews()), (std::vector<View*>{a.get(), b.get(), c.get()}));
  EXPECT_EQ(b->superview(), root);

  // addSubview appends, so the last subview is the frontmost, and bringSubviewToFront moves a
  // subview to the end.
  root->bringSubviewToFront(a);
  EXPECT_EQ(raw(root->subviews()), (std::vector<View*>{b.get(), c.get(), a.get()}));
  root->bringSubviewToFront(other);  // not a subview: nothing
  EXPECT_EQ(root->subviews().size(), 3u);

  root->addSubview(b);  // already there: to the top, not twice
  EXPECT_EQ(raw(root->subviews()), (std::vector<View*>{c.get(), a.get(), b.get()}));

  other->addSubview(c);  // moves it
  EXPECT_EQ(raw(root->subviews()), (std::vector<View*>{a.get(), b.get()}));
  EXPECT_EQ(c->superview(), other);

  a->removeFromSuperview();
  EXPECT_EQ(a->superview(), nullptr);
  EXPECT_EQ(raw(root->subviews()), (std::vector<View*>{b.get()}));
  a->removeFromSuperview();  // no superview: nothing
}

TEST(ViewTree, RefusesCyclesAndNull) {
  auto root = View::create();
  auto child = View::create();
  auto grandchild = View::create();
  root->addSubview(child);
  child->addSubview(grandchild);

  // Adding an ancestor would make a cycle, and so would adding a view to itself; null is not a
  // view. All three calls are expected to change nothing.
  grandchild->addSubview(root);
  child->addSubview(child);
  child->addSubview(nullptr);

  EXPECT_EQ(root->superview(), nullptr);
  EXPECT_EQ(child->superview(), root);
  EXPECT_EQ(child->subviews().size(), 1u);
  EXPECT_TRUE(grandchild->isDescendantOf(*root));
  EXPECT_FALSE(root->isDescendantOf(*grandchild));
}

TEST(ViewTree, SuperviewHoldsSubviewsAndSubviewsHoldTheirSuperviewWeakly) {
  std::weak_ptr<View> weakRoot, weakGrandchild;
  auto child = View::create();
  {
    auto root = View::create();
    weakRoot = root;
    root->addSubview(child);
    auto grandchild = View::create();
    weakGrandchild = grandchild;
    child->addSubview(grandchild);
  }
  // Only the link from superview to subview is strong. root dies with its scope although child
  // lives on, while child keeps grandchild alive.
  EXPECT_TRUE(weakRoot.expired());
  EXPECT_FALSE(weakGrandchild.expired());
  EXPECT_EQ(child->superview(), nullptr);
}

TEST(ViewTree, WindowIsTheNearestWindowAmongAncestors) {
  auto window = Window::create(CGRect{{0, 0}, {390, 844}});
  auto container = View::create();
  auto leaf = View::create();
  container->addSubview(leaf);
  EXPECT_EQ(leaf->window(), nullptr);
  window->addSubview(container);
  EXPECT_EQ(leaf->window(), window);
  // A window is its own window, so window() finds the nearest Window, counting the view itself.
  EXPECT_EQ(window->window(), window);
}

TEST(ViewTree, DidMoveToWindowReachesTheWholeSubtreeOnlyWhenTheWindowChanges) {
  auto window = Window::create();
  auto otherWindow = Window::create();
  auto plain = View::create();
  auto parent = RecordingView::create();
  auto child = RecordingView::create();
  parent->addSubview(child);

  plain->addSubview(parent);  // no window before or after: no notification
  EXPECT_TRUE(parent->windowsSeen.empty());

  // Entering a window notifies the whole subtree, including the nested child.
  window->addSubview(plain);
  ASSERT_EQ(parent->windowsSeen.size(), 1u);
  EXPECT_EQ(parent->windowsSeen[0], window.get());
  ASSERT_EQ(child->windowsSeen.size(), 1u);
  EXPECT_EQ(child->windowsSeen[0], window.get());

  window->addSubview(parent);  // moved within the same window
  EXPECT_EQ(parent->windowsSeen.size(), 1u);

  otherWindow->addSubview(parent);
  ASSERT_EQ(child->windowsSeen.size(), 2u);
  EXPECT_EQ(child->windowsSeen[1], otherWindow.get());

  parent->removeFromSuperview();
  ASSERT_EQ(child->windowsSeen.size(), 3u);
  EXPECT_EQ(child->windowsSeen[2], nullptr);
  // Removal notifies with null, so parent's log now reads window, otherWindow, null.
  EXPECT_EQ(parent->windowsSeen.size(), 3u);
}

TEST(ViewTree, AViewAddedFromDidMoveToWindowIsToldOnce) {
  auto window = Window::create();
  auto view = RecordingView::create(/*addsChildInWindow=*/true);
  // view adds its child while it is being told it entered the window. The child is already in the
  // window at that point, so it must be told once and not again by the outer walk.
  window->addSubview(view);
  ASSERT_NE(view->child, nullptr);
  ASSERT_EQ(view->child->windowsSeen.size(), 1u);
  EXPECT_EQ(view->child->windowsSeen[0], window.get());
  EXPECT_EQ(view->windowsSeen.size(), 1u);
}

TEST(ViewTree, ResponderChainRunsThroughControllersToTheWindow) {
  auto window = Window::create();
  auto controller = ViewController::create();
  window->setRootViewController(controller);
  auto container = View::create();
  auto leaf = View::create();
  controller->view()->addSubview(container);
  container->addSubview(leaf);

  std::vector<Responder*> chain;
  // Each view answers its superview, except a controller's root view, which answers its
  // controller. The controller then answers the window that holds its view.
  for (std::shared_ptr<Responder> r = leaf; r; r = r->nextResponder()) chain.push_back(r.get());
  EXPECT_EQ(chain, (std::vector<Responder*>{leaf.get(), container.get(), controller->view().get(),
                                            controller.get(), window.get()}));

  auto loose = View::create();
  EXPECT_EQ(loose->nextResponder(), nullptr);
  auto unplaced = ViewController::create();
  EXPECT_EQ(unplaced->nextResponder(), nullptr);
  // A controller with no window ends the chain at itself, although its view still leads to it.
  unplaced->view()->addSubview(loose);
  EXPECT_EQ(loose->nextResponder(), unplaced->view());
  EXPECT_EQ(unplaced->view()->nextResponder(), unplaced);
}

TEST(ViewTree, SafeAreaInsetsAreThePartOfAViewOutsideTheWindowsSafeRectangle) {
  auto window = Window::create(CGRect{{0, 0}, {390, 844}});
  window->setSafeAreaInsets({47, 0, 34, 0});
  struct Case {
    const char* name;
    CGRect frame;
    EdgeInsets expected;
  };
  // The insets are the parts of the window's unsafe bands that overlap the view's frame in window
  // coordinates. A frame from y 20 to 120 meets the 47-point top band for 47-20 = 27 points, and a
  // view 30 points high lies wholly inside that band, giving 30.
  const Case cases[] = {
      {"covers the window", {{0, 0}, {390, 844}}, {47, 0, 34, 0}},
      {"in the middle", {{0, 100}, {390, 500}}, {0, 0, 0, 0}},
      {"half under the home indicator", {{0, 794}, {390, 50}}, {0, 0, 34, 0}},
      {"partly under the status bar", {{10, 20}, {100, 100}}, {27, 0, 0, 0}},
      {"wholly under the status bar", {{0, 0}, {390, 30}}, {30, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto view = View::create(c.frame);
    window->addSubview(view);
    EXPECT_EQ(view->safeAreaInsets(), c.expected);
  }

  // Nested: measured against the window, not the superview.
  auto container = View::create(CGRect{{0, 444}, {390, 400}});
  auto inner = View::create(CGRect{{0, 350}, {390, 50}});
  container->addSubview(inner);
  window->addSubview(container);
  // inner sits at window y 444+350 = 794, so the whole 34-point bottom band falls inside it. Its
  // guide keeps the top 50-34 = 16 points.
  EXPECT_EQ(inner->safeAreaInsets(), (EdgeInsets{0, 0, 34, 0}));
  EXPECT_EQ(inner->safeAreaLayoutGuide()->layoutFrame(), (CGRect{{0, 0}, {390, 16}}));

  // The top of a tree that is not a window has the insets set on it.
  auto top = View::create(CGRect{{0, 0}, {100, 100}});
  top->setSafeAreaInsets({5, 6, 7, 8});
  EXPECT_EQ(top->safeAreaInsets(), (EdgeInsets{5, 6, 7, 8}));
  // Repeated calls return the same guide object, so constraints made against the guide refer to
  // one item.
  EXPECT_EQ(top->safeAreaLayoutGuide(), top->safeAreaLayoutGuide());
}

TEST(ViewTree, ConvertRelatesViewsThroughTheirAncestors) {
  auto window = Window::create(CGRect{{0, 0}, {390, 844}});
  auto container = View::create(CGRect{{10, 100}, {300, 300}});
  auto leaf = View::create(CGRect{{5, 20}, {50, 50}});
  container->addSubview(leaf);
  window->addSubview(container);
  // nullptr means window coordinates: (5,20) plus the container's (10,100) gives (15,120).
  EXPECT_EQ(leaf->convert(leaf->bounds(), nullptr), (CGRect{{15, 120}, {50, 50}}));
  // Converting into leaf subtracts leaf's origin, so (0,0) becomes (-5,-20).
  EXPECT_EQ(container->convert(CGRect{{0, 0}, {1, 1}}, leaf.get()), (CGRect{{-5, -20}, {1, 1}}));
}

}  // namespace
}  // namespace vorlane::platform
