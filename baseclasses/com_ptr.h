// An owning COM interface pointer: one reference, released when the pointer goes, so an early
// return or a failed test assertion cannot leak it. Header-only; no Windows type beyond IUnknown's
// methods is needed.
#pragma once
#include <unknwn.h>

#include <utility>

template <typename Interface>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a reference of its own, as an assignment of an interface pointer does in COM.
  explicit ComPtr(Interface* p) : m_p(p) {
    if (m_p) m_p->AddRef();
  }
  ComPtr(const ComPtr& other) : ComPtr(other.m_p) {}
  ComPtr(ComPtr&& other) noexcept : m_p(other.m_p) { other.m_p = nullptr; }
  ~ComPtr() { Reset(); }

  ComPtr& operator=(ComPtr other) noexcept {
    std::swap(m_p, other.m_p);
    return *this;
  }

  // Adopts a reference the caller already owns (a creation or an out-parameter).
  static ComPtr Adopt(Interface* p) {
    ComPtr ptr;
    ptr.m_p = p;
    return ptr;
  }

  Interface* Get() const { return m_p; }
  Interface* operator->() const { return m_p; }
  explicit operator bool() const { return m_p != nullptr; }

  // For an out-parameter: whatever was held is released first.
  Interface** ReleaseAndGetAddressOf() {
    Reset();
    return &m_p;
  }
  void** ReleaseAndGetVoidAddress() { return reinterpret_cast<void**>(ReleaseAndGetAddressOf()); }

  // Hands the reference to the caller, as an out-parameter expects.
  Interface* Detach() {
    Interface* p = m_p;
    m_p = nullptr;
    return p;
  }

  void Reset() {
    if (m_p) {
      Interface* p = m_p;
      m_p = nullptr;
      p->Release();
    }
  }

  // QueryInterface for another interface of the same object.
  template <typename Other>
  HRESULT As(REFIID iid, ComPtr<Other>* out) const {
    if (!m_p) return E_POINTER;
    return m_p->QueryInterface(iid, out->ReleaseAndGetVoidAddress());
  }

 private:
  Interface* m_p = nullptr;
};
