// Every allocation of the converter goes through here, so that a test can
// make any one of them fail: the field lists (the scan's and the opened
// table's), the scan's working state, the loader's plan of its puts, and the
// buffers of the line reader and of copied values.
#ifndef TABLOAD_ALLOC_H
#define TABLOAD_ALLOC_H

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace tabload {

// count zeroed elements of size bytes each (at least one element, so an
// empty list is still an address); null when the memory is not there.
void *app_alloc(size_t count, size_t size);
// The block grown (or first allocated, from null) to size bytes, its bytes
// kept; null when the memory is not there, the block then left as it was.
void *app_realloc(void *block, size_t size);
void app_free(void *block);

// Test control: the nth app_alloc or app_realloc from now on (1-based)
// fails, once; 0 disarms.
void app_alloc_fail_at(int nth);

// An array held as data, size and room grows to at least n elements, the
// first size kept and the new ones set to fresh; the room doubles, so that
// growing one element at a time stays linear.  False, the elements kept,
// when the memory is not there.  For trivial elements, in arrays that
// trivial structs hold too.
template <class T>
bool grow_elements(T *&data, size_t &size, size_t &room, size_t n, const T &fresh) {
    static_assert(std::is_trivial_v<T>);
    if (n <= size) return true;
    if (n > room) {
        if (n > SIZE_MAX / 2 / sizeof(T)) return false;
        const size_t want = n > 2 * room ? n : 2 * room;
        T *grown = static_cast<T *>(app_realloc(data, (want < 16 ? 16 : want) * sizeof(T)));
        if (!grown) return false;
        data = grown;
        room = want < 16 ? 16 : want;
    }
    for (size_t i = size; i < n; ++i) data[i] = fresh;
    size = n;
    return true;
}

// An array of count zeroed elements from app_alloc, released with its
// owner.  For types whose zero bytes are a value: no constructor runs.
template <class T>
class AppArray {
    static_assert(std::is_trivial_v<T>);

public:
    AppArray() = default;
    ~AppArray() { app_free(data_); }
    AppArray(const AppArray &) = delete;
    AppArray &operator=(const AppArray &) = delete;

    // count zeroed elements in place of the old ones; false, and empty,
    // when the memory is not there.
    bool allocate(size_t count) {
        reset();
        data_ = static_cast<T *>(app_alloc(count, sizeof(T)));
        size_ = data_ ? count : 0;
        room_ = size_;
        return data_ != nullptr;
    }
    // At least count elements, the new ones set to fresh, as
    // grow_elements(); the array may be empty before.
    bool grow(size_t count, const T &fresh) { return grow_elements(data_, size_, room_, count, fresh); }
    // Keeps the first count elements (count at most size()); the memory
    // stays until the array is released.
    void shrink(size_t count) {
        if (count < size_) size_ = count;
    }
    void reset() {
        app_free(data_);
        data_ = nullptr;
        size_ = 0;
        room_ = 0;
    }

    T *data() { return data_; }
    const T *data() const { return data_; }
    size_t size() const { return size_; }
    T &operator[](size_t i) { return data_[i]; }
    const T &operator[](size_t i) const { return data_[i]; }

private:
    T *data_ = nullptr;
    size_t size_ = 0;
    size_t room_ = 0;  // elements the block holds
};

}  // namespace tabload

#endif
