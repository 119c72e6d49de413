// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The root classes of the object model: objects that free themselves, and components.
#pragma once

/// The root of the class tree.
class TObject {
public:
  virtual ~TObject() = default;

  /// Destroys the object.
  void Free() { delete this; }
};

/// A component: an object that may be given an owner when it is created.
class TComponent : public TObject {
public:
  /// TheOwner is the component that would own this one. Nothing here depends on ownership, so it
  /// is not kept.
  explicit TComponent(TComponent* TheOwner) noexcept { static_cast<void>(TheOwner); }
};
