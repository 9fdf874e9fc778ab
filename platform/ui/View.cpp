/*
 * Implements the view tree, the constraints a view holds and a small constraint solver. Views keep
 * subviews in an ordered list and their superview as a weak link; adding or removing a subview
 * first drops constraints that would reach out of the moved subtree, then runs the move hooks and
 * window notifications. layoutIfNeeded repeats layoutPass until no frame moves; each pass runs
 * layoutSubviews, then lets each subview that opted out of autoresizing place itself from its
 * Equal constraints, gathered as pins in screen coordinates and solved axis by axis. Frames are
 * relative to the superview.
 */
#include "platform/ui/View.h"

#include <algorithm>

#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace vorlane::platform {

namespace {

// Enough passes for views pinned to siblings that come later in the subview order; a
// cycle of constraints that never settles stops here.
constexpr int kMaxLayoutPasses = 4;

// Raw pointers up the chain stay valid: a superview that can still be locked is owned by
// someone outside this walk, and main-thread code cannot release it meanwhile.
const View* topOf(const View& view) {
  const View* top = &view;
  while (auto parent = top->superview()) top = parent.get();
  return top;
}

// The view's origin in screen coordinates: its frame's origin plus those of its ancestors.
CGPoint originOnScreen(const View& view) {
  // Only frame origins are summed: a view at (10, 20) in a superview at (5, 5) inside a root at
  // (0, 0) lies at (15, 25).
  CGPoint origin = view.frame().origin;
  for (auto parent = view.superview(); parent; parent = parent->superview()) {
    origin.x += parent->frame().origin.x;
    origin.y += parent->frame().origin.y;
  }
  return origin;
}

enum class Axis { X, Y, Size };

// Width, Height and NotAnAttribute all fall to Size, so Width can pair with Height but never with
// a position.
Axis axisOf(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::Leading:
    case LayoutAttribute::Trailing:
    case LayoutAttribute::CenterX:
      return Axis::X;
    case LayoutAttribute::Top:
    case LayoutAttribute::Bottom:
    case LayoutAttribute::CenterY:
      return Axis::Y;
    default:
      return Axis::Size;
  }
}

// Where on its axis the attribute sits, as a share of the length: 0 the start, 1 the end.
double shareOf(LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::CenterX:
    case LayoutAttribute::CenterY:
      return 0.5;
    case LayoutAttribute::Trailing:
    case LayoutAttribute::Bottom:
      return 1;
    default:
      return 0;
  }
}

double valueOf(const CGRect& rect, LayoutAttribute attribute) {
  switch (attribute) {
    case LayoutAttribute::Leading: return rect.minX();
    case LayoutAttribute::Trailing: return rect.maxX();
    case LayoutAttribute::CenterX: return rect.midX();
    case LayoutAttribute::Top: return rect.minY();
    case LayoutAttribute::Bottom: return rect.maxY();
    case LayoutAttribute::CenterY: return rect.midY();
    case LayoutAttribute::Width: return rect.size.width;
    case LayoutAttribute::Height: return rect.size.height;
    case LayoutAttribute::NotAnAttribute: break;
  }
  // Reached only for NotAnAttribute, which reads as 0.
  return 0;
}

bool placedByConstraints(const LayoutItem& item) {
  auto* view = dynamic_cast<const View*>(&item);
  // The same test layoutPass applies to subviews; a guide fails the cast, and a root view has no
  // superview.
  return view && !view->translatesAutoresizingMaskIntoConstraints() && view->superview();
}

// A position the layout must give the view: `attribute` at `value` (screen coordinates).
struct Pin {
  LayoutAttribute attribute;
  double value;
};

// Start and length on one axis from the pins: two pins at different places stretch the
// length unless it is fixed; otherwise the first pin places the current length.
void solveAxis(const std::vector<Pin>& pins, bool lengthFixed, double& start, double& length) {
  // With no pins, start and length keep the values passed in.
  if (pins.empty()) return;
  const Pin& a = pins.front();
  if (!lengthFixed) {
    // With a free length the first pin pairs with the first pin at another share: Leading at 20
    // and Trailing at 300 give length 280 and start 20; Leading at 20 and CenterX at 100 give
    // length (100 - 20) / 0.5 = 160. Pins after that pair are not read.
    for (const Pin& b : pins) {
      double shareA = shareOf(a.attribute), shareB = shareOf(b.attribute);
      if (shareA == shareB) continue;
      length = (b.value - a.value) / (shareB - shareA);
      start = a.value - shareA * length;
      return;
    }
  }
  // A fixed length, or pins all at one share, keeps the length and places the first pin: CenterX
  // at 200 with length 100 gives start 150.
  start = a.value - shareOf(a.attribute) * length;
}

}  // namespace

std::shared_ptr<View> View::create(CGRect frame) { return std::shared_ptr<View>(new View(frame)); }

std::shared_ptr<View> View::create(const Coder& coder) {
  // keepIfDecoded receives the view after the constructor below has had its chance to clear
  // decoded_.
  return keepIfDecoded(std::shared_ptr<View>(new View(coder)));
}

View::View(const Coder& coder) {
  auto frame = coder.decode<CGRect>(Coder::kFrameKey);
  // An unreadable coder fails here too, since every decode yields none; a missing frame or a
  // translates key of another kind also fails, leaving frame_ at its default.
  if (!frame || !coder.optionalKeyIsValid<bool>(Coder::kTranslatesAutoresizingMaskKey)) {
    decoded_ = false;
    return;
  }
  frame_ = *frame;
  // An absent key leaves autoresizing translation on.
  translatesAutoresizingMask_ =
      coder.decode<bool>(Coder::kTranslatesAutoresizingMaskKey).value_or(true);
}

std::shared_ptr<View> View::sharedView() const {
  // shared_from_this lives in Responder, so the pointer is cast down to View; the view must
  // already be owned by a shared_ptr.
  return std::static_pointer_cast<View>(std::const_pointer_cast<Responder>(shared_from_this()));
}

std::weak_ptr<LayoutItem> View::weakItem() const { return sharedView(); }

std::shared_ptr<View> View::owningView() const { return sharedView(); }

std::shared_ptr<Window> View::window() const {
  // Returns the nearest Window among this view and its ancestors, or nullptr when there is none.
  for (const View* view = this; view;) {
    if (dynamic_cast<const Window*>(view)) return std::static_pointer_cast<Window>(view->sharedView());
    view = view->superview().get();  // see topOf()
  }
  return nullptr;
}

bool View::isDescendantOf(const View& other) const {
  // A view counts as its own descendant, which lets nearestCommonAncestor return a view that is
  // itself the other's ancestor.
  if (this == &other) return true;
  for (auto parent = superview(); parent; parent = parent->superview()) {
    if (parent.get() == &other) return true;
  }
  return false;
}

void View::addSubview(const std::shared_ptr<View>& view) {
  std::shared_ptr<View> child = view;  // `view` may refer into a list changed below
  // Rejects null, the view itself and any of its ancestors, which would turn the tree into a
  // cycle.
  if (!child || child.get() == this || isDescendantOf(*child)) return;
  // A view that is already a subview here is only brought to the front, without hooks or
  // notifications.
  if (child->superview().get() == this) {
    bringSubviewToFront(child);
    return;
  }
  if (auto former = child->superview()) {
    // Constraints are dropped while the child still sits in its old tree, so holders and items are
    // judged against its old ancestors.
    child->dropConstraintsLeavingSubtree();
    std::erase(former->subviews_, child);
  }
  subviews_.push_back(child);
  // superview_ is set before the hooks run, so didMoveToSuperview and the window notification see
  // the new parent.
  child->superview_ = sharedView();
  child->didMoveToSuperview();
  child->notifyWindowChange();
}

void View::removeFromSuperview() {
  auto parent = superview();
  if (!parent) return;
  auto self = sharedView();  // the superview's list may hold the last reference
  // As in addSubview, constraints go before the view leaves the tree, and the hooks run only after
  // superview_ is cleared.
  dropConstraintsLeavingSubtree();
  std::erase(parent->subviews_, self);
  superview_.reset();
  didMoveToSuperview();
  notifyWindowChange();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
  std::shared_ptr<View> child = view;
  // The end of the list is the front; a view not in the list is ignored.
  auto it = std::find(subviews_.begin(), subviews_.end(), child);
  if (it == subviews_.end()) return;
  subviews_.erase(it);
  subviews_.push_back(child);
}

void View::notifyWindowChange() {
  auto self = sharedView();  // a notification may take this view out of its tree
  auto current = window();
  // didMoveToWindow fires only when the window differs from the one last notified, so moves within
  // one window stay quiet.
  if (current != notifiedWindow_.lock()) {
    notifiedWindow_ = current;
    didMoveToWindow();
  }
  // Fresh copy after the notification: views it added were notified by their own move.
  for (const auto& subview : subviews()) subview->notifyWindowChange();
}

void View::dropConstraintsLeavingSubtree() {
  // An item counts as inside when its owning view lies in this subtree.
  auto inside = [this](const std::shared_ptr<LayoutItem>& item) {
    if (!item) return true;  // a gone item holds nothing in place
    auto owner = item->owningView();
    return owner && owner->isDescendantOf(*this);
  };
  std::vector<std::shared_ptr<LayoutConstraint>> leaving;
  auto collect = [&](const LayoutItem& item) {
    for (auto& constraint : item.constraintsInvolving()) {
      auto holder = constraint->holder();
      // A constraint leaves when it has no holder, its holder is outside the subtree or either
      // item's view is outside, such as a subview pinned to the superview it is leaving.
      if (!holder || !holder->isDescendantOf(*this) || !inside(constraint->firstItem()) ||
          !inside(constraint->secondItem())) {
        leaving.push_back(std::move(constraint));
      }
    }
  };
  std::vector<std::shared_ptr<View>> pending{sharedView()};
  while (!pending.empty()) {
    auto view = std::move(pending.back());
    pending.pop_back();
    collect(*view);
    // The safe-area guide is checked only once it has been made; before that no constraint can
    // name it.
    if (view->safeAreaLayoutGuide_) collect(*view->safeAreaLayoutGuide_);
    pending.insert(pending.end(), view->subviews_.begin(), view->subviews_.end());
  }
  // Deactivation waits until the walk ends; a constraint collected twice does no harm, as the
  // second setActive(false) finds no holder.
  for (const auto& constraint : leaving) constraint->setActive(false);
}

EdgeInsets View::safeAreaInsets() const {
  // A root view reports its own insets; any other view gets how far the root's safe rectangle cuts
  // into it on each side.
  if (!superview()) return ownSafeAreaInsets_;
  const View* top = topOf(*this);
  CGRect safe = insetRect(top->bounds(), top->ownSafeAreaInsets_);
  CGPoint topOrigin = originOnScreen(*top);
  safe.origin.x += topOrigin.x;
  safe.origin.y += topOrigin.y;
  CGRect self{originOnScreen(*this), frame_.size};
  auto overlap = [](double amount, double extent) {
    // Clamps the cut to between 0 and the side's extent, with a negative extent taken as 0.
    return std::max(0.0, std::min(std::max(0.0, extent), amount));
  };
  // With root bounds (0, 0, 390, 844) and insets top 47, bottom 34, a view at screen y 20 and 100
  // high gets top 47 - 20 = 27 and bottom 0, as its bottom edge 120 is above 810.
  return {overlap(safe.minY() - self.minY(), self.size.height),
          overlap(safe.minX() - self.minX(), self.size.width),
          overlap(self.maxY() - safe.maxY(), self.size.height),
          overlap(self.maxX() - safe.maxX(), self.size.width)};
}

std::shared_ptr<LayoutGuide> View::safeAreaLayoutGuide() const {
  // Made on first request and kept; the guide refers back to this view weakly.
  if (!safeAreaLayoutGuide_) {
    safeAreaLayoutGuide_ = std::shared_ptr<LayoutGuide>(new LayoutGuide(sharedView()));
  }
  return safeAreaLayoutGuide_;
}

void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
  std::shared_ptr<LayoutConstraint> added = constraint;
  if (!added) return;
  auto holder = added->holder();
  // Re-adding to the current holder does nothing; a constraint held elsewhere is removed there
  // first, so one view's list holds it.
  if (holder.get() == this) return;
  if (holder) holder->removeConstraint(added);
  constraints_.push_back(added);
  added->attachTo(*this);
}

void View::addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) addConstraint(constraint);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint) {
  std::shared_ptr<LayoutConstraint> removed = constraint;  // the list may hold the last one
  // Only the holding view removes it; a call on any other view does nothing.
  if (!removed || removed->holder().get() != this) return;
  std::erase(constraints_, removed);
  removed->detach();
}

void View::removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints) {
  for (const auto& constraint : constraints) removeConstraint(constraint);
}

void View::layoutIfNeeded() {
  auto self = sharedView();  // an override of layoutSubviews() may let go of this view
  // Stops as soon as a pass moves nothing, or after kMaxLayoutPasses.
  for (int pass = 0; pass < kMaxLayoutPasses; ++pass) {
    if (!layoutPass()) break;
  }
}

bool View::layoutPass() {
  // layoutSubviews runs first, so frames it sets are what constraints read; this view is not
  // placed itself, only its subviews, each before its own subtree.
  layoutSubviews();
  bool moved = false;
  for (const auto& subview : subviews()) {
    if (!subview->translatesAutoresizingMask_) moved |= subview->placeByConstraints();
    moved |= subview->layoutPass();
  }
  return moved;
}

bool View::placeByConstraints() {
  auto parent = superview();
  if (!parent) return false;
  const View* top = topOf(*this);
  const LayoutItem* self = this;

  // Size starts from the intrinsic content size, else the current frame size; a Width or Height
  // constraint replaces it.
  CGSize size = intrinsicContentSize().value_or(frame_.size);
  bool widthFixed = false, heightFixed = false;
  std::vector<Pin> xPins, yPins;

  for (const auto& constraint : constraintsInvolving()) {
    if (constraint->relation() != LayoutRelation::Equal) continue;
    auto holder = constraint->holder();
    // Constraints held in another tree are skipped.
    if (!holder || topOf(*holder) != top) continue;
    CGPoint holderOrigin = originOnScreen(*holder);
    // An item's attribute in the holder's coordinates; false when it cannot be read here.
    auto read = [&](const LayoutItem& item, LayoutAttribute attribute, double& out) {
      auto owner = item.owningView();
      if (!owner || topOf(*owner) != top) return false;
      CGRect rect = item.layoutRect();
      CGPoint ownerOrigin = originOnScreen(*owner);
      // Moves the rect from the owner's coordinates into the holder's through their screen
      // origins.
      rect.origin.x += ownerOrigin.x - holderOrigin.x;
      rect.origin.y += ownerOrigin.y - holderOrigin.y;
      out = valueOf(rect, attribute);
      return true;
    };

    auto first = constraint->firstItem();
    auto second = constraint->secondItem();
    // Axes must match: Leading with Top is skipped, Width with Height is kept.
    if (second && axisOf(constraint->firstAttribute()) != axisOf(constraint->secondAttribute())) {
      continue;
    }
    LayoutAttribute attribute;
    double value = 0;
    if (first.get() == self) {
      if (second.get() == self) continue;
      attribute = constraint->firstAttribute();
      double other = 0;
      if (second) {
        if (!read(*second, constraint->secondAttribute(), other)) continue;
      } else if (axisOf(attribute) != Axis::Size) {
        continue;
      }
      // For example self.width = other.width 200 * 0.5 + 10 gives 110.
      value = other * constraint->multiplier() + constraint->constant();
    } else if (second.get() == self) {
      // Between two views that are both placed here, the first item is the one placed.
      if (!first || placedByConstraints(*first) || constraint->multiplier() == 0) continue;
      double other = 0;
      if (!read(*first, constraint->firstAttribute(), other)) continue;
      attribute = constraint->secondAttribute();
      // Solved for the second item: first.leading 100 = self.trailing + 20 gives trailing 80; a
      // multiplier of 0 was skipped above so this never divides by it.
      value = (other - constraint->constant()) / constraint->multiplier();
    } else {
      continue;
    }

    switch (attribute) {
      case LayoutAttribute::Width:
        size.width = value;
        widthFixed = true;
        break;
      case LayoutAttribute::Height:
        size.height = value;
        heightFixed = true;
        break;
      case LayoutAttribute::NotAnAttribute:
        break;
      default:
        // Positions move from holder to screen coordinates before solving.
        if (axisOf(attribute) == Axis::X)
          xPins.push_back({attribute, value + holderOrigin.x});
        else
          yPins.push_back({attribute, value + holderOrigin.y});
    }
  }

  CGPoint parentOrigin = originOnScreen(*parent);
  // Whatever no pin sets keeps the current origin, taken to screen coordinates.
  CGPoint start{parentOrigin.x + frame_.origin.x, parentOrigin.y + frame_.origin.y};
  solveAxis(xPins, widthFixed, start.x, size.width);
  solveAxis(yPins, heightFixed, start.y, size.height);
  // Back to the parent's coordinates; reporting a change makes layoutIfNeeded run another pass.
  CGRect placed{{start.x - parentOrigin.x, start.y - parentOrigin.y}, size};
  if (placed == frame_) return false;
  frame_ = placed;
  return true;
}

CGRect View::convert(CGRect rect, const View* view) const {
  CGPoint from = originOnScreen(*this);
  // With no target view the rect is given relative to the root's frame origin; from a view at (15,
  // 25) into one at (5, 5) the origin moves by (10, 20).
  CGPoint to = view ? originOnScreen(*view) : topOf(*this)->frame().origin;
  rect.origin.x += from.x - to.x;
  rect.origin.y += from.y - to.y;
  return rect;
}

std::shared_ptr<Responder> View::nextResponder() const {
  if (auto controller = viewController_.lock()) return controller;
  return superview();
}

}  // namespace vorlane::platform
