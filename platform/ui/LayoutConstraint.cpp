/*
 * Creates constraints and keeps their two kinds of bookkeeping: the weak holder_ pointer, whose
 * presence makes a constraint active, and each item's involving_ list of weak entries. setActive
 * picks a holder and calls View::addConstraint or View::removeConstraint, which in turn call
 * attachTo and detach; constraintsInvolving reads the lists back, skipping entries that expired or
 * went inactive.
 */
#include "platform/ui/LayoutConstraint.h"

#include <algorithm>

#include "platform/ui/View.h"

namespace vorlane::platform {

namespace {
std::shared_ptr<View> nearestCommonAncestor(const std::shared_ptr<View>& a,
                                            const std::shared_ptr<View>& b) {
  // Climbs from a through its superviews and returns the first one that b lies under; since
  // isDescendantOf counts a view as its own descendant, a comes back when b is a or inside it, and
  // nullptr when the two sit in different trees.
  for (auto candidate = a; candidate; candidate = candidate->superview()) {
    if (b->isDescendantOf(*candidate)) return candidate;
  }
  return nullptr;
}
}  // namespace

std::shared_ptr<LayoutConstraint> LayoutConstraint::create(
    const std::shared_ptr<LayoutItem>& firstItem, LayoutAttribute firstAttribute,
    LayoutRelation relation, const std::shared_ptr<LayoutItem>& secondItem,
    LayoutAttribute secondAttribute, double multiplier, double constant) {
  std::shared_ptr<LayoutConstraint> constraint(new LayoutConstraint());
  constraint->firstItem_ = firstItem;
  constraint->firstAttribute_ = firstAttribute;
  constraint->relation_ = relation;
  constraint->secondItem_ = secondItem;
  // Without a second item the second attribute is stored as NotAnAttribute whatever was passed, so
  // a constant-only constraint reads the same however it was made.
  constraint->secondAttribute_ = secondItem ? secondAttribute : LayoutAttribute::NotAnAttribute;
  constraint->multiplier_ = multiplier;
  constraint->constant_ = constant;
  return constraint;
}

bool LayoutConstraint::involves(const LayoutItem& item) const {
  return firstItem().get() == &item || secondItem().get() == &item;
}

void LayoutConstraint::attachTo(View& holder) {
  // holder_ is set before pruning, so this constraint counts as active from here on and the
  // pruning keeps the other active constraints while dropping expired or inactive ones.
  holder_ = holder.owningView();
  auto self = weak_from_this();
  auto first = firstItem();
  auto second = secondItem();
  // With the same item on both sides the constraint is listed once, so constraintsInvolving
  // returns it once.
  if (second == first) second = nullptr;  // listed once
  for (const auto& item : {first, second}) {
    if (!item) continue;
    auto& list = item->involving_;
    std::erase_if(list, [](const std::weak_ptr<LayoutConstraint>& entry) {
      auto constraint = entry.lock();
      return !constraint || !constraint->isActive();
    });
    list.push_back(self);
  }
}

void LayoutConstraint::detach() {
  holder_.reset();
  // holder_ is cleared first, so the constraint already counts as inactive; expired entries are
  // pruned along the way.
  for (const auto& item : {firstItem(), secondItem()}) {
    if (!item) continue;
    std::erase_if(item->involving_, [this](const std::weak_ptr<LayoutConstraint>& entry) {
      auto constraint = entry.lock();
      return !constraint || constraint.get() == this;
    });
  }
}

void LayoutConstraint::setActive(bool active) {
  if (!active) {
    if (auto view = holder()) view->removeConstraint(shared_from_this());
    return;
  }
  // An already active constraint is not moved, even when its items now share a different nearest
  // ancestor; every early return below leaves the constraint without a holder.
  if (isActive()) return;
  auto first = firstItem();
  auto firstView = first ? first->owningView() : nullptr;
  if (!firstView) return;
  auto target = firstView;
  if (auto second = secondItem()) {
    auto secondView = second->owningView();
    if (!secondView) return;
    target = nearestCommonAncestor(firstView, secondView);
    if (!target) return;
  }
  // shared_from_this needs the constraint to be owned by a shared_ptr, which create() provides.
  target->addConstraint(shared_from_this());
}

void LayoutConstraint::activate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) {
    if (constraint) constraint->setActive(true);
  }
}

void LayoutConstraint::deactivate(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) {
    if (constraint) constraint->setActive(false);
  }
}

std::vector<std::shared_ptr<LayoutConstraint>> LayoutItem::constraintsInvolving() const {
  std::vector<std::shared_ptr<LayoutConstraint>> out;
  for (const auto& entry : involving_) {
    auto constraint = entry.lock();
    if (constraint && constraint->isActive()) out.push_back(std::move(constraint));
  }
  return out;
}

CGRect LayoutGuide::layoutRect() const {
  auto view = owningView();
  return view ? insetRect(view->bounds(), view->safeAreaInsets()) : CGRect{};
}

}  // namespace vorlane::platform
