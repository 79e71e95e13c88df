// An ordered list that owns its objects (nil entries allowed), with a Tag for the caller's use.
// Not synchronized: it belongs to one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace trv {

template <class T>
class TObjList {
public:
    using Ptr = std::unique_ptr<T>;

    int32_t Tag = 0;

    TObjList() = default;
    TObjList(const TObjList&) = delete;
    TObjList& operator=(const TObjList&) = delete;
    TObjList(TObjList&&) noexcept = default;
    TObjList& operator=(TObjList&& other) noexcept {
        if (this != &other) {
            ClearWithFree();
            FItems = std::move(other.FItems);
            Tag = other.Tag;
        }
        return *this;
    }
    // Objects are destroyed first to last, as ClearWithFree does.
    ~TObjList() { ClearWithFree(); }

    int32_t Count() const noexcept { return static_cast<int32_t>(FItems.size()); }
    bool IsEmpty() const noexcept { return FItems.empty(); }

    // Appends (a nil entry too) and returns the new entry's index.
    int32_t Add(Ptr obj) {
        FItems.push_back(std::move(obj));
        return Count() - 1;
    }
    void Insert(int32_t ix, Ptr obj) {
        if (ix < 0 || ix > Count()) OutOfBounds(ix);
        FItems.insert(FItems.begin() + ix, std::move(obj));
    }

    T* Get(int32_t ix) const { return At(ix).get(); }
    T* operator[](int32_t ix) const { return Get(ix); }
    T* First() const { return Get(0); }
    T* Last() const { return Get(Count() - 1); }

    // Replaces entry ix; the object it held is destroyed since the list owns it.
    void Put(int32_t ix, Ptr obj) { At(ix) = std::move(obj); }

    // Index of the entry holding obj, -1 when absent.
    int32_t IndexOf(const T* obj) const noexcept {
        for (size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i].get() == obj) return static_cast<int32_t>(i);
        return -1;
    }

    // Removing an owned entry destroys its object; DeleteButKeep hands it back instead.
    void Delete(int32_t ix) { DeleteAndFree(ix); }
    void DeleteAndFree(int32_t ix) {
        At(ix).reset();
        FItems.erase(FItems.begin() + ix);
    }
    [[nodiscard]] Ptr DeleteButKeep(int32_t ix) {
        Ptr obj = std::move(At(ix));
        FItems.erase(FItems.begin() + ix);
        return obj;
    }

    void Exchange(int32_t i, int32_t j) { std::swap(At(i), At(j)); }

    void Reverse() noexcept {
        for (int32_t i = 0, n = Count(); i < n - 1 - i; ++i) std::swap(FItems[size_t(i)], FItems[size_t(n - 1 - i)]);
    }

    void Clear() noexcept { ClearWithFree(); }
    void ClearWithFree() noexcept {
        for (auto& p : FItems) p.reset();
        FItems.clear();
    }

    // Gives up ownership of every entry: the list ends empty and the objects go back to the caller.
    [[nodiscard]] std::vector<Ptr> FreeKeepingObjects() noexcept {
        std::vector<Ptr> out = std::move(FItems);
        FItems.clear();
        return out;
    }

    // For sorting and range-for; the entries stay owned by the list.
    std::vector<Ptr>& Items() noexcept { return FItems; }
    const std::vector<Ptr>& Items() const noexcept { return FItems; }
    auto begin() noexcept { return FItems.begin(); }
    auto end() noexcept { return FItems.end(); }
    auto begin() const noexcept { return FItems.begin(); }
    auto end() const noexcept { return FItems.end(); }

private:
    std::vector<Ptr> FItems;

    [[noreturn]] static void OutOfBounds(int32_t ix) {
        throw std::out_of_range("List index out of bounds (" + std::to_string(ix) + ")");
    }
    Ptr& At(int32_t ix) {
        if (ix < 0 || ix >= Count()) OutOfBounds(ix);
        return FItems[size_t(ix)];
    }
    const Ptr& At(int32_t ix) const {
        if (ix < 0 || ix >= Count()) OutOfBounds(ix);
        return FItems[size_t(ix)];
    }
};

}  // namespace trv
