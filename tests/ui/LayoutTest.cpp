/*
 * Tests the layout pass that places views by equality constraints, and where each constraint is
 * held. Most cases build a PinnedBanner, add constraints to its container, run layoutIfNeeded and
 * compare the banner's frame. The pass is expected to leave out a view that translates its
 * autoresizing mask, inactive constraints, constraints naming a destroyed view and non-equality
 * relations. The constraint tests check that activation picks the nearest common ancestor, and
 * that removing a subtree deactivates every constraint crossing the cut.
 */
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace vorlane::platform {
namespace {

// A view with a fixed intrinsic size, as a banner view has.
class SizedView : public View {
 public:
  // The constructor is private, so every SizedView is reached through a shared_ptr, like the views
  // it is added to.
  static std::shared_ptr<SizedView> create(CGSize size) {
    return std::shared_ptr<SizedView>(new SizedView(size));
  }
  // The pass gives the view this size when no constraint fixes its width or height, as the
  // ignored-relations case shows with 320 by 50 at the origin.
  std::optional<CGSize> intrinsicContentSize() const override { return size_; }

 private:
  explicit SizedView(CGSize size) : size_(size) {}
  CGSize size_;
};

// A window with a container and a 320 by 50 banner inside it, not placed yet.
struct PinnedBanner {
  // The window carries the insets that the container's safe-area guide is measured against. The
  // banner has mask translation turned off so the pass places it by its constraints. The default
  // {} means no insets.
  explicit PinnedBanner(CGRect containerFrame, EdgeInsets windowInsets = {}) {
    window->setSafeAreaInsets(windowInsets);
    container->setFrame(containerFrame);
    window->addSubview(container);
    container->addSubview(banner);
    banner->setTranslatesAutoresizingMaskIntoConstraints(false);
  }
  std::shared_ptr<Window> window = Window::create(CGRect{{0, 0}, {390, 844}});
  std::shared_ptr<View> container = View::create();
  std::shared_ptr<SizedView> banner = SizedView::create({320, 50});
};

using Constraints = std::vector<std::shared_ptr<LayoutConstraint>>;

TEST(Layout, PlacesAViewByItsEqualityConstraints) {
  const CGRect fullScreen{{0, 0}, {390, 844}};
  const CGRect lowerHalf{{0, 444}, {390, 400}};
  const EdgeInsets phone{47, 0, 34, 0};
  struct Case {
    const char* name;
    CGRect container;
    EdgeInsets insets;
    std::function<Constraints(View& container, View& banner)> constraints;
    CGRect expected;
  };
  const Case cases[] = {
      {"centre-x and bottom of the superview", fullScreen, phone,
       [](View& c, View& b) {
         // A centre at 390/2 = 195 gives x = 195-160 = 35; a bottom at 844 gives y = 844-50 = 794.
         return Constraints{b.centerXAnchor().constraintEqualTo(c.centerXAnchor()),
                            b.bottomAnchor().constraintEqualTo(c.bottomAnchor())};
       },
       {{35, 794}, {320, 50}}},
      {"bottom of the safe-area guide", fullScreen, phone,
       [](View& c, View& b) {
         // The guide's bottom is 844-34 = 810, which leaves out the window's bottom inset, so y =
         // 810-50 = 760.
         return Constraints{b.bottomAnchor().constraintEqualTo(c.safeAreaLayoutGuide()->bottomAnchor()),
                            b.centerXAnchor().constraintEqualTo(c.centerXAnchor())};
       },
       {{35, 760}, {320, 50}}},
      {"safe-area guide of a container lower in the window", lowerHalf, phone,
       [](View& c, View& b) {
         // The container spans window y 444 to 844, so the 34-point bottom band falls inside it.
         // Its guide ends at 400-34 = 366 in container coordinates, and y = 366-50 = 316.
         return Constraints{b.bottomAnchor().constraintEqualTo(c.safeAreaLayoutGuide()->bottomAnchor()),
                            b.centerXAnchor().constraintEqualTo(c.centerXAnchor())};
       },
       {{35, 316}, {320, 50}}},
      {"constants", fullScreen, {},
       [](View& c, View& b) {
         // Each constant adds to the second item: a centre of 195+10 = 205 gives x = 45, and a
         // bottom of 844-20 = 824 gives y = 774.
         return Constraints{b.centerXAnchor().constraintEqualTo(c.centerXAnchor(), 10),
                            b.bottomAnchor().constraintEqualTo(c.bottomAnchor(), -20)};
       },
       {{45, 774}, {320, 50}}},
      {"multiplier scales from the holder's origin", fullScreen, {},
       [](View& c, View& b) {
         // The centre is 0.5 × 195 = 97.5, so x = 97.5-160 = -62.5, to the left of the container.
         return Constraints{LayoutConstraint::create(b.owningView(), LayoutAttribute::CenterX,
                                                     LayoutRelation::Equal, c.owningView(),
                                                     LayoutAttribute::CenterX, 0.5, 0),
                            b.topAnchor().constraintEqualTo(c.topAnchor())};
       },
       {{-62.5, 0}, {320, 50}}},
      {"the banner as second item", fullScreen, {},
       [](View& c, View& b) {
         // Here the banner is the second item, so the pass solves for it: 844 = bottom + 8 gives a
         // bottom of 836 and y = 786.
         return Constraints{c.bottomAnchor().constraintEqualTo(b.bottomAnchor(), 8),
                            c.centerXAnchor().constraintEqualTo(b.centerXAnchor())};
       },
       {{35, 786}, {320, 50}}},
      {"leading and trailing stretch the width", fullScreen, {},
       [](View& c, View& b) {
         // Pinning both sides sets the width to 374-16 = 358 in place of the intrinsic 320; the
         // height stays at the intrinsic 50.
         return Constraints{b.leadingAnchor().constraintEqualTo(c.leadingAnchor(), 16),
                            b.trailingAnchor().constraintEqualTo(c.trailingAnchor(), -16),
                            b.topAnchor().constraintEqualTo(c.topAnchor(), 100)};
       },
       {{16, 100}, {358, 50}}},
      {"a fixed width wins over a second pin", fullScreen, {},
       [](View& c, View& b) {
         // Width 300 holds and the trailing pin gives way, so x = 0. The height is 0.5 × 844 =
         // 422, and centring it on 422 gives y = 211.
         return Constraints{b.widthAnchor().constraintEqualToConstant(300),
                            b.heightAnchor().constraintEqualTo(c.heightAnchor(), 0.5, 0),
                            b.leadingAnchor().constraintEqualTo(c.leadingAnchor()),
                            b.trailingAnchor().constraintEqualTo(c.trailingAnchor()),
                            b.centerYAnchor().constraintEqualTo(c.centerYAnchor())};
       },
       {{0, 211}, {300, 422}}},
      {"other relations are ignored", fullScreen, {},
       [](View& c, View& b) {
         // Less-than and greater-than relations do not move the banner, which keeps its intrinsic
         // size at the origin.
         return Constraints{b.bottomAnchor().constraintLessThanOrEqualTo(c.bottomAnchor()),
                            b.leadingAnchor().constraintGreaterThanOrEqualTo(c.leadingAnchor(), 5)};
       },
       {{0, 0}, {320, 50}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PinnedBanner fixture(c.container, c.insets);
    fixture.container->addConstraints(c.constraints(*fixture.container, *fixture.banner));
    fixture.container->layoutIfNeeded();
    EXPECT_EQ(fixture.banner->frame(), c.expected);
    EXPECT_EQ(fixture.container->frame(), c.container);  // the pass places only what is below
  }
}

TEST(Layout, LeavesViewsThatTranslateTheirMaskAndIgnoresInactiveOrDeadConstraints) {
  PinnedBanner fixture(CGRect{{0, 0}, {390, 844}});
  auto bottom = fixture.banner->bottomAnchor().constraintEqualTo(fixture.container->bottomAnchor());
  // While the banner translates its mask, the pass leaves its frame untouched, so the bottom pin
  // has no effect.
  fixture.banner->setTranslatesAutoresizingMaskIntoConstraints(true);
  fixture.container->addConstraint(bottom);
  fixture.container->layoutIfNeeded();
  EXPECT_EQ(fixture.banner->frame(), CGRect{});  // not even given its intrinsic size

  fixture.banner->setTranslatesAutoresizingMaskIntoConstraints(false);
  // With translation off, the deactivated constraint is skipped and only the intrinsic size
  // applies.
  bottom->setActive(false);
  fixture.container->layoutIfNeeded();
  EXPECT_EQ(fixture.banner->frame(), (CGRect{{0, 0}, {320, 50}}));

  {
    // gone is destroyed at the end of this block while the container still holds a constraint
    // naming it, so the next pass must skip that constraint.
    auto gone = View::create(CGRect{{0, 0}, {10, 10}});
    fixture.container->addConstraint(fixture.banner->topAnchor().constraintEqualTo(gone->bottomAnchor(), 5));
  }
  fixture.container->layoutIfNeeded();
  EXPECT_EQ(fixture.banner->frame(), (CGRect{{0, 0}, {320, 50}}));
}

TEST(Layout, ViewsPinnedToLaterSiblingsSettle) {
  auto root = View::create(CGRect{{0, 0}, {400, 400}});
  auto first = SizedView::create({100, 20});
  auto second = SizedView::create({100, 30});
  root->addSubview(first);
  root->addSubview(second);
  first->setTranslatesAutoresizingMaskIntoConstraints(false);
  second->setTranslatesAutoresizingMaskIntoConstraints(false);
  // first is pinned to second, which is the later subview, so first has to be placed from second's
  // final frame. Second's bottom at 400 gives y 370, and first's bottom at 370 gives y 350, both
  // at x 50.
  LayoutConstraint::activate({
      first->bottomAnchor().constraintEqualTo(second->topAnchor()),
      first->leadingAnchor().constraintEqualTo(second->leadingAnchor()),
      second->bottomAnchor().constraintEqualTo(root->bottomAnchor()),
      second->leadingAnchor().constraintEqualTo(root->leadingAnchor(), 50),
  });
  root->layoutIfNeeded();
  EXPECT_EQ(second->frame(), (CGRect{{50, 370}, {100, 30}}));
  EXPECT_EQ(first->frame(), (CGRect{{50, 350}, {100, 20}}));
}

// After the window turns to 844 by 390, layoutIfNeeded on the window is expected to resize the
// root controller's view to match.
TEST(Layout, ARootViewControllersViewKeepsFillingItsWindow) {
  auto window = Window::create(CGRect{{0, 0}, {390, 844}});
  auto controller = ViewController::create();
  window->setRootViewController(controller);
  EXPECT_EQ(controller->view()->frame(), window->bounds());
  window->setFrame(CGRect{{0, 0}, {844, 390}});
  window->layoutIfNeeded();
  EXPECT_EQ(controller->view()->frame(), (CGRect{{0, 0}, {844, 390}}));
}

TEST(Constraints, ActivationAddsToTheNearestCommonAncestor) {
  auto root = View::create();
  auto left = View::create(), right = View::create(), leaf = View::create();
  root->addSubview(left);
  root->addSubview(right);
  right->addSubview(leaf);
  auto loose = View::create();

  auto siblings = left->topAnchor().constraintEqualTo(leaf->topAnchor());
  auto toSuperview = leaf->bottomAnchor().constraintEqualTo(right->bottomAnchor());
  auto toAncestorsGuide = leaf->bottomAnchor().constraintEqualTo(root->safeAreaLayoutGuide()->bottomAnchor());
  auto fixedWidth = leaf->widthAnchor().constraintEqualToConstant(10);
  auto acrossTrees = leaf->topAnchor().constraintEqualTo(loose->topAnchor());
  // The expected holders are as follows. left and leaf meet at root, and leaf meets its superview
  // at right. A guide counts as its owning view, root. A single-item constraint goes on its own
  // view. leaf and loose share no ancestor, so that constraint stays inactive.
  LayoutConstraint::activate({siblings, toSuperview, toAncestorsGuide, fixedWidth, acrossTrees});

  EXPECT_EQ(siblings->holder(), root);
  EXPECT_EQ(toSuperview->holder(), right);
  EXPECT_EQ(toAncestorsGuide->holder(), root);
  EXPECT_EQ(fixedWidth->holder(), leaf);
  EXPECT_FALSE(acrossTrees->isActive());
  EXPECT_EQ(root->constraints(), (Constraints{siblings, toAncestorsGuide}));

  // Deactivation also takes the constraint off its holder.
  LayoutConstraint::deactivate({siblings});
  EXPECT_FALSE(siblings->isActive());
  EXPECT_EQ(root->constraints(), (Constraints{toAncestorsGuide}));
}

TEST(Constraints, AddingMovesAConstraintAndNeverHoldsItTwice) {
  auto a = View::create(), b = View::create();
  auto constraint = a->widthAnchor().constraintEqualToConstant(5);
  a->addConstraint(constraint);
  a->addConstraint(constraint);
  EXPECT_EQ(a->constraints().size(), 1u);
  // Adding to another view moves the constraint, so a now holds none.
  b->addConstraint(constraint);
  EXPECT_TRUE(a->constraints().empty());
  EXPECT_EQ(constraint->holder(), b);
  // constraintsInvolving finds a constraint through its items, not its holder, so a is still named
  // by it although b holds it.
  EXPECT_EQ(a->constraintsInvolving(), Constraints{constraint});
}

TEST(Constraints, RemovalDropsTheConstraintsThatTieTheSubtreeToTheRest) {
  auto window = Window::create();
  auto container = View::create();
  auto banner = View::create();
  auto inner = View::create();
  window->addSubview(container);
  container->addSubview(banner);
  banner->addSubview(inner);

  auto centreX = banner->centerXAnchor().constraintEqualTo(container->centerXAnchor());
  auto toGuide = banner->bottomAnchor().constraintEqualTo(container->safeAreaLayoutGuide()->bottomAnchor());
  container->addConstraints({centreX, toGuide});
  auto innerToWindow = inner->leadingAnchor().constraintEqualTo(window->leadingAnchor());
  // Activation places this constraint on the common ancestor of inner and window, which is the
  // window itself, so the window's list must end up empty.
  innerToWindow->setActive(true);
  // Held inside the subtree but naming the container: crosses the cut too.
  auto heldInside = banner->topAnchor().constraintEqualTo(container->topAnchor());
  banner->addConstraint(heldInside);
  auto whollyInside = inner->topAnchor().constraintEqualTo(banner->topAnchor());
  whollyInside->setActive(true);
  auto elsewhere = container->widthAnchor().constraintEqualToConstant(300);
  container->addConstraint(elsewhere);

  // Removing banner is expected to deactivate each constraint that names one view inside its
  // subtree and one outside, whichever view held it. whollyInside names only inner and banner, so
  // it survives.
  banner->removeFromSuperview();

  EXPECT_FALSE(centreX->isActive());
  EXPECT_FALSE(toGuide->isActive());
  EXPECT_FALSE(innerToWindow->isActive());
  EXPECT_FALSE(heldInside->isActive());
  EXPECT_TRUE(whollyInside->isActive());
  EXPECT_EQ(container->constraints(), Constraints{elsewhere});
  EXPECT_TRUE(window->constraints().empty());
  EXPECT_EQ(banner->constraints(), Constraints{whollyInside});
}

TEST(Constraints, SetUpTwiceAfterRemovalLeavesExactlyTwoPins) {
  auto container = View::create(CGRect{{0, 0}, {390, 844}});
  auto banner = SizedView::create({320, 50});
  for (int load = 0; load < 2; ++load) {
    // On the first pass banner has no superview and removal does nothing. On the second pass
    // removal drops the first load's two pins, so the count stays at 2, not 4.
    banner->removeFromSuperview();
    container->addSubview(banner);
    banner->setTranslatesAutoresizingMaskIntoConstraints(false);
    container->addConstraints({
        banner->bottomAnchor().constraintEqualTo(container->safeAreaLayoutGuide()->bottomAnchor()),
        banner->centerXAnchor().constraintEqualTo(container->centerXAnchor()),
    });
  }
  EXPECT_EQ(container->constraints().size(), 2u);
  EXPECT_EQ(banner->constraintsInvolving().size(), 2u);

  // Moving to another superview drops them as removal does.
  auto other = View::create();
  other->addSubview(banner);
  EXPECT_TRUE(container->constraints().empty());
}

}  // namespace
}  // namespace vorlane::platform
