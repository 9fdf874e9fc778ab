/*
 * Tests a view controller's lazy view loading, its stored nib name and bundle, building views and
 * controllers from a Coder record, and how a window hosts its root controller and tracks the key
 * window. CountingController and TaggedView extend the base classes, so the tests also check when
 * the base calls their overrides.
 */
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/Coder.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vorlane::platform {
namespace {

// Counts the loading steps, and sees the view already loaded in viewDidLoad.
class CountingController : public ViewController {
 public:
  static std::shared_ptr<CountingController> create(bool customView = false) {
    auto controller = std::shared_ptr<CountingController>(new CountingController());
    controller->customView_ = customView;
    return controller;
  }
  // keepIfDecoded is expected to give null when decoding failed, which the Coder test compares
  // against.
  static std::shared_ptr<CountingController> create(const Coder& coder) {
    return keepIfDecoded(std::shared_ptr<CountingController>(new CountingController(coder)));
  }

  // The default branch is expected to make a view with the main screen's bounds.
  void loadView() override {
    ++loadViewCalls;
    if (customView_) setView(View::create(CGRect{{0, 0}, {10, 20}}));
    else ViewController::loadView();
  }
  void viewDidLoad() override {
    ViewController::viewDidLoad();
    ++viewDidLoadCalls;
    // Here view() must return the view just loaded rather than start another load, which
    // loadViewCalls staying at 1 checks.
    viewLoadedInViewDidLoad = isViewLoaded() && view() != nullptr;
  }

  int loadViewCalls = 0;
  int viewDidLoadCalls = 0;
  bool viewLoadedInViewDidLoad = false;

 private:
  CountingController() = default;
  explicit CountingController(const Coder& coder) : ViewController(coder) {}
  bool customView_ = false;
};

// A view made from a stored layout reads a key of its own after View's.
class TaggedView : public View {
 public:
  static std::shared_ptr<TaggedView> create(const Coder& coder) {
    return keepIfDecoded(std::shared_ptr<TaggedView>(new TaggedView(coder)));
  }
  std::optional<std::string> tag;

 private:
  // View's keys are decoded first. A missing tag leaves the field empty without failing, as the
  // frame-only case shows.
  explicit TaggedView(const Coder& coder) : View(coder), tag(coder.decode<std::string>("tag")) {}
};

class ScreenBounds : public ::testing::Test {
 protected:
  // Screen::main() is shared across tests, so bounds that a test changes are put back afterwards.
  void TearDown() override { Screen::main()->setBounds(Screen::kDefaultBounds); }
};

TEST_F(ScreenBounds, TheViewLoadsOnceOnFirstUseWithTheScreensBounds) {
  auto controller = CountingController::create();
  EXPECT_FALSE(controller->isViewLoaded());
  EXPECT_EQ(controller->viewIfLoaded(), nullptr);

  auto view = controller->view();
  EXPECT_EQ(controller->view(), view);
  controller->loadViewIfNeeded();
  EXPECT_EQ(controller->loadViewCalls, 1);
  EXPECT_EQ(controller->viewDidLoadCalls, 1);
  EXPECT_TRUE(controller->viewLoadedInViewDidLoad);
  // The view takes the screen's default bounds of 390 by 844.
  EXPECT_EQ(view->frame(), (CGRect{{0, 0}, {390, 844}}));
  EXPECT_EQ(view->nextResponder(), controller);

  Screen::main()->setBounds(CGRect{{0, 0}, {844, 390}});
  // Clearing the view also cuts its link to the controller in the responder chain, and the next
  // view() loads a new view at the rotated 844 by 390.
  controller->setView(nullptr);  // unloaded: the next use loads again
  EXPECT_EQ(view->nextResponder(), nullptr);
  EXPECT_EQ(controller->view()->frame(), (CGRect{{0, 0}, {844, 390}}));
  EXPECT_EQ(controller->viewDidLoadCalls, 2);
}

TEST(ViewController, LoadViewMayProvideItsOwnView) {
  auto controller = CountingController::create(/*customView=*/true);
  controller->loadViewIfNeeded();
  EXPECT_EQ(controller->view()->frame(), (CGRect{{0, 0}, {10, 20}}));
  EXPECT_EQ(controller->viewDidLoadCalls, 1);
}

TEST(ViewController, KeepsItsNibNameAndBundle) {
  auto plain = ViewController::create();
  EXPECT_EQ(plain->nibName(), std::nullopt);
  EXPECT_EQ(plain->nibBundle(), std::nullopt);
  auto named = ViewController::create("BannerScreen", Bundle{"/app/Main.bundle"});
  EXPECT_EQ(named->nibName(), "BannerScreen");
  EXPECT_EQ(named->nibBundle(), Bundle{"/app/Main.bundle"});
  EXPECT_FALSE(named->isViewLoaded());
}

TEST(Coder, DecodingFailsOnAnUnreadableRecordOrAMissingOrMistypedKey) {
  const CGRect frame{{1, 2}, {3, 4}};
  struct Case {
    const char* name;
    Coder coder;
    bool viewDecodes;
    bool controllerDecodes;
  };
  const Case cases[] = {
      {"frame only", Coder().encode(Coder::kFrameKey, frame), true, true},
      {"empty record", Coder(), false, true},
      {"frame of another kind", Coder().encode(Coder::kFrameKey, 3.0), false, true},
      {"mistyped flag", Coder().encode(Coder::kFrameKey, frame).encode(Coder::kTranslatesAutoresizingMaskKey, "no"),
       false, true},
      {"mistyped nib name", Coder().encode(Coder::kFrameKey, frame).encode(Coder::kNibNameKey, true), true,
       false},
      {"unreadable", Coder::unreadable(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A View needs a frame of the right type and a well-typed mask flag, while a controller needs
    // only a well-typed nib name. The subclasses decode exactly as their bases do.
    EXPECT_EQ(View::create(c.coder) != nullptr, c.viewDecodes);
    EXPECT_EQ(TaggedView::create(c.coder) != nullptr, c.viewDecodes);
    EXPECT_EQ(ViewController::create(c.coder) != nullptr, c.controllerDecodes);
    EXPECT_EQ(CountingController::create(c.coder) != nullptr, c.controllerDecodes);
  }
}

TEST(Coder, DecodedObjectsTakeTheStoredValues) {
  Coder coder;
  coder.encode(Coder::kFrameKey, CGRect{{5, 6}, {70, 80}})
      .encode(Coder::kTranslatesAutoresizingMaskKey, false)
      .encode(Coder::kNibNameKey, std::string("Stored"))
      .encode("tag", std::string("banner"));
  auto view = TaggedView::create(coder);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->frame(), (CGRect{{5, 6}, {70, 80}}));
  EXPECT_FALSE(view->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(view->tag, "banner");
  auto controller = CountingController::create(coder);
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->nibName(), "Stored");
  // Building a controller from a record does not load its view.
  EXPECT_EQ(controller->loadViewCalls, 0);
}

TEST(Window, RootViewControllerViewFillsTheWindowAndIsReplaced) {
  auto window = Window::create(CGRect{{0, 0}, {300, 600}});
  auto first = CountingController::create();
  window->setRootViewController(first);
  // Setting the root controller loads its view at once, makes it the window's only subview sized
  // to the window's bounds, and makes the window the controller's next responder.
  EXPECT_EQ(first->viewDidLoadCalls, 1);
  ASSERT_EQ(window->subviews().size(), 1u);
  EXPECT_EQ(window->subviews()[0], first->view());
  EXPECT_EQ(first->view()->frame(), window->bounds());
  EXPECT_EQ(first->nextResponder(), window);

  auto second = ViewController::create();
  // Replacing the root takes the old view out of the window.
  window->setRootViewController(second);
  EXPECT_EQ(window->rootViewController(), second);
  EXPECT_EQ(first->view()->superview(), nullptr);
  ASSERT_EQ(window->subviews().size(), 1u);
  EXPECT_EQ(window->subviews()[0], second->view());
}

TEST(Window, MakeKeyAndVisible) {
  auto window = Window::create();
  EXPECT_TRUE(window->isHidden());
  window->makeKeyAndVisible();
  EXPECT_FALSE(window->isHidden());
  EXPECT_TRUE(window->isKeyWindow());
  std::shared_ptr<Window> seenElsewhere;
  // Reading the key window from another thread must give the same window, so the key window is not
  // kept per thread.
  std::thread([&] { seenElsewhere = Window::keyWindow(); }).join();
  EXPECT_EQ(seenElsewhere, window);

  auto other = Window::create();
  other->makeKeyAndVisible();
  EXPECT_FALSE(window->isKeyWindow());
  // Destroying the key window clears keyWindow rather than handing the role back to the earlier
  // window.
  other.reset();
  EXPECT_EQ(Window::keyWindow(), nullptr);
}

}  // namespace
}  // namespace vorlane::platform
