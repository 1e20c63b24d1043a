/*
 * Sends bytes to whichever of two targets the constructor set, and latches the first stream
 * failure so that later writes and flushes return false without touching the stream.
 */
#include "module/util/BinaryWriter.h"

#include "platform/runtime/Debug.h"

namespace sandtray {

BinaryWriter::BinaryWriter(std::ostream& stream) : m_stream(&stream) {}

BinaryWriter::BinaryWriter(std::vector<std::uint8_t>& bytes) : m_bytes(&bytes) {}

bool BinaryWriter::Write(std::span<const std::uint8_t> bytes) {
  if (m_failed) return false;
  // A writer built on a vector returns here, so its null m_stream is never dereferenced below.
  if (m_bytes) {
    m_bytes->insert(m_bytes->end(), bytes.begin(), bytes.end());
    return true;
  }
  if (!m_stream->good()) return Failed();
  m_stream->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return m_stream->good() || Failed();
}

bool BinaryWriter::Flush() {
  if (m_failed) return false;
  if (m_stream) {
    m_stream->flush();
    if (!m_stream->good()) return Failed();
  }
  return true;
}

bool BinaryWriter::Failed() {
  if (!m_failed) Debug::LogError("BinaryWriter: writing to the stream failed");
  m_failed = true;
  return false;
}

}  // namespace sandtray
