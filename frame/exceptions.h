// SPDX-License-Identifier: MIT
// SPDX-FileCopyrightText: 2026 The Korvalen developers
// The exception classes that errors travel as, and the one way to raise them with an address.
#pragma once

#include <string>

/// Throws Error as raised at Address, the code address of the operation that detected the failure.
template <class E>
[[noreturn]] void Raise(E Error, const void* Address);

/// The base of every error this system raises: a message, and the code address it was raised at.
class Exception {
public:
  explicit Exception(std::string Msg) : FMessage(std::move(Msg)) {}
  virtual ~Exception() = default;

  const std::string& Message() const noexcept { return FMessage; }

  /// Where Raise threw it; null for an exception object that was never raised.
  const void* RaiseAddress() const noexcept { return FRaiseAddress; }

  template <class E>
  friend void Raise(E Error, const void* Address);

private:
  std::string FMessage;
  const void* FRaiseAddress = nullptr;
};

/// A failed input or output operation.
class EInOutError : public Exception {
public:
  using Exception::Exception;
};

template <class E>
[[noreturn]] void Raise(E Error, const void* Address) {
  Error.FRaiseAddress = Address;
  throw Error;
}
