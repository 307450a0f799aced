// A non-owning reference to a UI node or one of its components that turns null once the node has been
// destroyed (at the end of the frame in which Destroy was called). Keep these, not raw pointers, wherever
// a callback or a later frame may outlive the object (timers, network answers, pointer state).
#pragma once

#include <memory>

namespace engine {

// Shared between a node and every reference to it; the node clears `alive` when it is freed.
struct UiLifetime {
    bool alive = true;
};

template <typename T>
class WeakRef {
  public:
    WeakRef() = default;
    WeakRef(std::nullptr_t) {}
    WeakRef(T* object, std::shared_ptr<const UiLifetime> lifetime)
        : object(object), lifetime(object ? std::move(lifetime) : nullptr) {}
    // From a node or component: WeakRef<Image> ref = image;
    template <typename U>
    WeakRef(U* object) : WeakRef(object, object ? object->Lifetime() : nullptr) {}

    // The object, or nullptr once it was destroyed (or when the reference is empty).
    T* Get() const { return lifetime && lifetime->alive ? object : nullptr; }
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const WeakRef& other) const { return Get() == other.Get(); }
    bool operator==(const T* other) const { return Get() == other; }
    void Reset() {
        object = nullptr;
        lifetime.reset();
    }

  private:
    T* object = nullptr;
    std::shared_ptr<const UiLifetime> lifetime;
};

}  // namespace engine
