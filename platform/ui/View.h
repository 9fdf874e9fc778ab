#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "platform/ui/Coder.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/LayoutItem.h"
#include "platform/ui/Responder.h"

namespace vorlane::platform {

class ViewController;
class Window;

// A rectangle in a tree of views, headless: nothing is drawn. A view is owned through
// std::shared_ptr (create() or a derived class's own factory); a superview holds its
// subviews, a subview its superview weakly. Everything here runs on the main thread and
// takes no lock; the virtual notifications below are called synchronously, on the main
// thread, from the operation that causes them.
//
// Coordinates: a frame is in the superview's coordinates, bounds are (0, 0, frame size).
//
// Deriving: give the derived class protected constructors that forward to View's and a
// static create(...) that wraps `new Derived(...)` in a std::shared_ptr; for creation from a
// stored layout return keepIfDecoded(std::shared_ptr<Derived>(new Derived(coder))), which
// gives nullptr when View's decoding failed.
class View : public Responder, public LayoutItem {
 public:
  static std::shared_ptr<View> create(CGRect frame = {});
  // nullptr when the stored layout cannot be decoded (see Coder for the keys).
  static std::shared_ptr<View> create(const Coder& coder);

  CGRect frame() const { return frame_; }
  void setFrame(CGRect frame) { frame_ = frame; }
  CGRect bounds() const { return {{0, 0}, frame_.size}; }

  // --- The tree ---------------------------------------------------------------------
  std::shared_ptr<View> superview() const { return superview_.lock(); }
  // Back to front (the last one is drawn on top).
  std::vector<std::shared_ptr<View>> subviews() const { return subviews_; }
  // The nearest window among this view and its ancestors (a window is its own window).
  std::shared_ptr<Window> window() const;
  // Whether this view is `other` or lies below it.
  bool isDescendantOf(const View& other) const;

  // Adds `view` on top of the subviews. A view that has another superview is first removed
  // from it (see removeFromSuperview); one that is already a subview moves to the top.
  // Ignored for nullptr, this view itself and its ancestors (that would make a cycle).
  // Then calls didMoveToSuperview() on `view` and, when its window changed,
  // didMoveToWindow() on it and each view below it whose window changed.
  void addSubview(const std::shared_ptr<View>& view);
  // Takes this view out of its superview (nothing when it has none). Every active
  // constraint, held by any view, that relates this view or a view below it (or one of
  // their guides) to something outside that subtree is deactivated; constraints wholly
  // inside the subtree stay. Then calls the notifications as addSubview does.
  void removeFromSuperview();
  // Moves a subview to the top; ignored for a view that is not a subview of this one.
  void bringSubviewToFront(const std::shared_ptr<View>& view);

  // --- Safe area --------------------------------------------------------------------
  // The top of a tree (a window, or a view in no superview) has the insets set on it; any
  // other view has the part of itself that lies outside the top's safe rectangle (the
  // top's bounds inset by its insets), measured from each of its edges, never below 0.
  // A view is not required to be in a window for this.
  EdgeInsets safeAreaInsets() const;
  // Sets the insets of the top of a tree (the host sets them on its windows for the
  // status bar and the home indicator); kept but unused while the view has a superview.
  void setSafeAreaInsets(EdgeInsets insets) { ownSafeAreaInsets_ = insets; }
  // The view's guide for its safe area: the bounds inset by safeAreaInsets(). Made on first
  // use and owned by the view; the same guide on every call.
  std::shared_ptr<LayoutGuide> safeAreaLayoutGuide() const;

  // --- Constraints and layout -------------------------------------------------------
  // True (the default) leaves the view where its frame says; false lets the layout pass
  // place it by its constraints.
  bool translatesAutoresizingMaskIntoConstraints() const { return translatesAutoresizingMask_; }
  void setTranslatesAutoresizingMaskIntoConstraints(bool value) { translatesAutoresizingMask_ = value; }

  // The constraints this view holds, in the order they were added.
  std::vector<std::shared_ptr<LayoutConstraint>> constraints() const { return constraints_; }
  // Holding a constraint makes it active. A constraint held by another view moves here;
  // one already held here is not added twice. The view does not check that the items lie
  // in its subtree.
  void addConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void addConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);
  void removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint);
  void removeConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>& constraints);

  // The size the view wants for itself (a banner: its ad size); none for a plain view.
  virtual std::optional<CGSize> intrinsicContentSize() const { return std::nullopt; }

  // A layout pass over the views below this one (this view itself stays where it is):
  // each view first gets layoutSubviews(), then each of its subviews that does not
  // translate its autoresizing mask is placed by its active Equal constraints: its size
  // from width and height constraints, else its intrinsic size, else its frame's size;
  // on each axis its position from the first position constraint, or from two of them
  // (say leading and trailing) when no width or height constraint fixes its size. A
  // constraint places the view named as its first item; it places the view named as its
  // second item only when the first item is not itself placed by constraints (a superview,
  // a guide, a view that translates its mask), so between two such views the first item
  // moves and the second one is its reference. Values are taken in
  // the coordinates of the view that holds the constraint, so a multiplier scales from that
  // view's origin. Relations other than Equal, and constraints whose other item has gone
  // or lies in another tree, are ignored. Passes repeat (a few times at most) until no
  // frame moves, so views pinned to siblings settle too.
  void layoutIfNeeded();

  // --- Notifications (override; call the base first) ---------------------------------
  // During a layout pass, before this view's subviews are placed.
  virtual void layoutSubviews() {}
  // After the view got a new superview or lost it.
  virtual void didMoveToSuperview() {}
  // After the view's window changed: moved into a window's tree, out of it, or to another.
  virtual void didMoveToWindow() {}

  // --- Geometry across views --------------------------------------------------------
  // `rect`, given in this view's coordinates, in the coordinates of `view`; with nullptr, in
  // those of the top of this view's tree (its window when it is in one). Views of other
  // trees are related through the tops' frames (screen coordinates).
  CGRect convert(CGRect rect, const View* view) const;

  // The view controller whose view this is, else the superview.
  std::shared_ptr<Responder> nextResponder() const override;

  // LayoutItem
  std::shared_ptr<View> owningView() const override;
  CGRect layoutRect() const override { return bounds(); }

 protected:
  View() = default;
  explicit View(CGRect frame) : frame_(frame) {}
  // Decodes the frame and the autoresizing flag; see Coder. On failure the view stays a
  // zero-frame view and decodedSuccessfully() is false.
  explicit View(const Coder& coder);

  bool decodedSuccessfully() const { return decoded_; }
  template <class T>
  static std::shared_ptr<T> keepIfDecoded(std::shared_ptr<T> view) {
    return view && view->decodedSuccessfully() ? std::move(view) : nullptr;
  }

  std::weak_ptr<LayoutItem> weakItem() const override;

 private:
  friend class ViewController;

  std::shared_ptr<View> sharedView() const;
  void notifyAfterMove(const std::shared_ptr<Window>& oldWindow);
  void notifyWindowChange();
  void dropConstraintsLeavingSubtree();
  bool layoutPass();
  bool placeByConstraints();

  CGRect frame_{};
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  EdgeInsets ownSafeAreaInsets_{};
  mutable std::shared_ptr<LayoutGuide> safeAreaLayoutGuide_;
  bool translatesAutoresizingMask_ = true;
  std::vector<std::shared_ptr<LayoutConstraint>> constraints_;
  std::weak_ptr<ViewController> viewController_;
  std::weak_ptr<Window> notifiedWindow_;  // the window didMoveToWindow() last reported
  bool decoded_ = true;
};

}  // namespace vorlane::platform
