// An object holding one opaque pointer, which it does not own, for passing a pointer where a shared
// object is expected.
#pragma once

#include <memory>

class FVDataHolder {
public:
    explicit FVDataHolder(void *data = nullptr) : m_Data(data) {}

    static std::shared_ptr<FVDataHolder> dataHolderWithData(void *data) {
        return std::make_shared<FVDataHolder>(data);
    }

    void *data() const { return m_Data; }
    void setData(void *data) { m_Data = data; }

private:
    void *m_Data;
};
