// The program's built-in pictures (JPEG files carried as RCDATA resources), and COM for WIC on a thread.
#pragma once

#include <objbase.h>

#include "pipeline/image.h"

namespace tessary::pipeline {

// Decodes the built-in JPEG picture with resource id; throws Error when the program does not carry it.
Image load_built_in_picture(int id);

// COM initialised for the life of a scope on the current thread (WIC needs it).
class ComScope {
 public:
  explicit ComScope(DWORD model = COINIT_MULTITHREADED) : result_(CoInitializeEx(nullptr, model)) {}
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  ~ComScope() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

 private:
  HRESULT result_;
};

}  // namespace tessary::pipeline
