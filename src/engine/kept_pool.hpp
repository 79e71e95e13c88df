// Objects a load has freed, kept to be handed out again: restarting, copying and rebuilding a load
// then allocates nothing once it has held its largest number of objects. T provides a constructor
// and a Renew with the same arguments that makes a kept object what the constructor would.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace trv {

template <class T>
class tKeptPool {
public:
    // A fresh object, from the kept ones when there are any.
    template <class... A>
    std::unique_ptr<T> Take(A&&... args) {
        if (spare_.empty()) return std::make_unique<T>(std::forward<A>(args)...);
        std::unique_ptr<T> p = std::move(spare_.back());
        spare_.pop_back();
        p->Renew(std::forward<A>(args)...);
        return p;
    }
    // Takes an object back; nothing happens for a null one.
    void Keep(std::unique_ptr<T> p) {
        if (p != nullptr) spare_.push_back(std::move(p));
    }
    std::size_t Count() const noexcept { return spare_.size(); }

private:
    std::vector<std::unique_ptr<T>> spare_;
};

}  // namespace trv
