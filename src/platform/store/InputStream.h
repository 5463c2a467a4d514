// Byte input streams: a source read in pieces from its start, which may need opening first and
// closing after. Over bytes in memory or over a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace platform::store {

class InputStream {
  public:
    virtual ~InputStream() = default;
    virtual void open() = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Up to `max` bytes into `out` (replacing what it held): the count, 0 at the end, -1 on an
    // error or when the stream is not open.
    virtual long read(std::vector<std::uint8_t>& out, std::size_t max) = 0;
};

class MemoryInputStream : public InputStream {
  public:
    explicit MemoryInputStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    void open() override { open_ = true; }
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    long read(std::vector<std::uint8_t>& out, std::size_t max) override;

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t at_ = 0;
    bool open_ = false;
};

class FileInputStream : public InputStream {
  public:
    explicit FileInputStream(std::filesystem::path path) : path_(std::move(path)) {}
    ~FileInputStream() override;
    FileInputStream(const FileInputStream&) = delete;
    FileInputStream& operator=(const FileInputStream&) = delete;
    // A file that cannot be opened leaves the stream closed, so its reads fail.
    void open() override;
    void close() override;
    bool isOpen() const override { return file_ != nullptr; }
    long read(std::vector<std::uint8_t>& out, std::size_t max) override;

  private:
    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
};

}  // namespace platform::store
