/*
 * Fills, copies and searches metadata items and the lists that own them. Exhausted memory comes
 * back as false instead of an exception; a failed change leaves what it was filling empty, except
 * that Append leaves the list as it was. The lookups lend out pointers to items that the list
 * still owns.
 */
#include <cstdint>
#include <limits>
#include <new>

#include "seqlib/Image.h"

bool YMetadata::SetData(const void* bytes, std::size_t length) {
    // The metadata file stores an item's length as an i32, so longer data is refused and the
    // earlier data dropped.
    if (length > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
        data_.clear();
        return false;
    }
    try {
        const auto* first = static_cast<const std::uint8_t*>(bytes);
        data_.assign(first, first + length);
        return true;
    } catch (const std::bad_alloc&) {
        data_.clear();
        return false;
    }
}

bool YMetadata::SetText(const wchar_t* text) {
    // Null keeps the present text and still counts as success.
    if (text == nullptr) return true;
    try {
        text_ = text;
        return true;
    } catch (const std::bad_alloc&) {
        text_.reset();
        return false;
    }
}

bool YMetadata::CopyFrom(const YMetadata& source) {
    if (&source == this) return true;
    type_ = source.type_;
    try {
        data_ = source.data_;
        if (source.text_) {
            text_ = *source.text_;
        } else {
            text_.reset();
        }
        return true;
    } catch (const std::bad_alloc&) {
        // The data may already be replaced when the text fails, so everything is reset rather than
        // left half copied.
        type_ = 0;
        data_.clear();
        text_.reset();
        return false;
    }
}

// The items already in the list are refilled rather than replaced, so that copying lists of
// the same shape frame after frame does not allocate.
bool MetadataList::Assign(const MetadataList& other) {
    if (&other == this) return true;
    try {
        // Only shrinking uses resize, since growing would add null pointers. Going from 3 items to
        // 5 refills three and creates two.
        if (items_.size() > other.items_.size()) items_.resize(other.items_.size());
        items_.reserve(other.items_.size());
        for (std::size_t i = 0; i < other.items_.size(); ++i) {
            if (i == items_.size()) items_.push_back(std::make_unique<YMetadata>());
            if (!items_[i]->CopyFrom(*other.items_[i])) throw std::bad_alloc();
        }
        return true;
    } catch (const std::bad_alloc&) {
        items_.clear();
        return false;
    }
}

bool MetadataList::Append(const YMetadata& item) {
    try {
        auto copy = std::make_unique<YMetadata>();
        if (!copy->CopyFrom(item)) return false;
        items_.push_back(std::move(copy));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

YMetadata* MetadataList::At(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return items_[static_cast<std::size_t>(index)].get();
}

YMetadata* MetadataList::Find(std::int32_t type, int occurrence) const {
    if (occurrence < 0) return nullptr;
    for (const auto& item : items_) {
        // The counter drops on type matches only: with types 5, 7, 5, type 5 and occurrence 1 give
        // the third item.
        if (item->Type() == type && occurrence-- == 0) return item.get();
    }
    return nullptr;
}

int MetadataList::CountOfType(std::int32_t type) const {
    int count = 0;
    for (const auto& item : items_)
        count += item->Type() == type ? 1 : 0;
    return count;
}
