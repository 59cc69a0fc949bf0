// Intrusive reference counting. Every engine object starts with one reference owned by
// whoever created it; RefPtr adopts or shares references. A process-wide live counter
// lets tests prove that replaced scenes free their whole tree.
#pragma once
#include <cstddef>
#include <utility>

namespace engine {

class Ref {
  public:
    Ref();
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    void retain() { ++refCount_; }
    void release(); // deletes the object when the count reaches zero
    unsigned getReferenceCount() const { return refCount_; }

    // Number of Ref objects alive in the process right now.
    static long liveCount();

  private:
    unsigned refCount_ = 1;
};

template <class T> class RefPtr {
  public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    // Shares: takes a new reference.
    explicit RefPtr(T* p) : p_(p) {
        if (p_)
            p_->retain();
    }
    RefPtr(const RefPtr& o) : p_(o.p_) {
        if (p_)
            p_->retain();
    }
    RefPtr(RefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    template <class U> RefPtr(const RefPtr<U>& o) : p_(o.get()) {
        if (p_)
            p_->retain();
    }
    template <class U> RefPtr(RefPtr<U>&& o) noexcept : p_(o.detach()) {}
    ~RefPtr() {
        if (p_)
            p_->release();
    }

    RefPtr& operator=(RefPtr o) noexcept {
        std::swap(p_, o.p_);
        return *this;
    }

    // Takes over an existing reference (for example the one `new` starts with).
    static RefPtr adopt(T* p) {
        RefPtr r;
        r.p_ = p;
        return r;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    explicit operator bool() const { return p_ != nullptr; }
    bool operator==(const RefPtr& o) const { return p_ == o.p_; }
    bool operator!=(const RefPtr& o) const { return p_ != o.p_; }
    void reset() {
        if (p_)
            p_->release();
        p_ = nullptr;
    }
    // Gives up ownership without releasing.
    T* detach() {
        T* p = p_;
        p_ = nullptr;
        return p;
    }

  private:
    T* p_ = nullptr;
};

template <class T, class... Args> RefPtr<T> makeRef(Args&&... args) {
    return RefPtr<T>::adopt(new T(std::forward<Args>(args)...));
}

} // namespace engine
