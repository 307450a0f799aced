// The engine's error types. Errors are exceptions whose what() is the message the app shows or matches;
// anything not listed here is a plain std::runtime_error.
#pragma once

#include <stdexcept>
#include <string>

namespace engine {

// A file or stream operation failed.
class IoError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class FileNotFound : public IoError {
  public:
    using IoError::IoError;
};

class AccessDenied : public IoError {
  public:
    using IoError::IoError;
};

// The call is not valid in the object's current state.
class InvalidOperation : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The one cancellation error. Callers treat it as a silent stop, never as a failure to report.
class OperationCanceled : public std::runtime_error {
  public:
    OperationCanceled() : std::runtime_error("The operation was canceled.") {}
};

}  // namespace engine
