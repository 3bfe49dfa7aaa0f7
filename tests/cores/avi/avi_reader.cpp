/*
 * Parses an AVI file held in memory and checks its structure strictly, returning the first
 * mismatch as text or an empty string when all agrees. ReadAvi clears the result and runs a
 * Reader, which walks the top-level RIFF chunks and splits each list into children that must fill
 * it exactly. The headers in the first RIFF come before any media, because the stream types found
 * there decide which chunk ids are valid. Media chunks are then matched against the standard
 * indexes and idx1, and the super indexes are compared last, once the standard indexes of all RIFF
 * chunks have been collected.
 */
#include "avi_reader.h"

#include <cstring>

namespace mivo_test {
namespace {

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Each byte is widened before the shift, since a top byte of 0x80 or more shifted by 24 as an int
// would reach the sign bit.
uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | uint64_t(Le32(p + 4)) << 32; }
// Packs a literal low byte first, as Le32 reads it from the file, so ids compare as plain
// integers. The array of 5 is four characters and the terminator, so a literal of another length
// does not compile.
constexpr uint32_t F(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

// size is the number from the header: it excludes the 8 header bytes and the pad byte that follows
// odd data.
struct Node {
  uint32_t id;
  uint64_t offset;  // header
  uint32_t size;
  uint64_t data() const { return offset + 8; }
};

// One ix chunk. An entry is an offset from base to a chunk's data, then its size with the top bit
// set when it is not a key frame. size includes the header because super index entries count it
// that way.
struct StdIndex {
  uint64_t offset;
  uint32_t size;  // the chunk's, header included
  uint32_t stream;
  uint64_t base;
  std::vector<std::pair<uint32_t, uint32_t>> entries;
};

// Serves one Run: the maps and the counts in out_ build up over it. The file and the result are
// held by reference and must outlive the object.
class Reader {
 public:
  Reader(const std::vector<uint8_t>& f, AviFile& o) : file_(f), out_(o) {}

  std::string Run() {
    uint64_t pos = 0;
    while (pos < file_.size()) {
      if (file_.size() - pos < 8) {
        out_.trailing = file_.size() - pos;  // too few for any chunk: what a failed write may leave
        break;
      }
      // Eight to eleven bytes could hold a header but not the type after it, so unlike a shorter
      // tail they are an error. Past this check the type at pos + 8 can be read.
      if (file_.size() - pos < 12) return "bytes after the last RIFF chunk";
      Node riff{Le32(&file_[pos]), pos, Le32(&file_[pos + 4])};
      if (riff.id != F("RIFF")) return "a top-level chunk that is not RIFF: " + FourccText(riff.id);
      // data() is 64-bit, so the sum cannot wrap for a size near 4 GiB. The lists inside need no
      // check against the file, as Children holds them within their parent.
      if (riff.data() + riff.size > file_.size()) return "a RIFF chunk runs past the file";
      const uint32_t type = Le32(&file_[pos + 8]);
      out_.topOrder.push_back("RIFF " + FourccText(type));
      out_.riffSizes.push_back(riff.size);
      // The first RIFF must be "AVI " and all later ones "AVIX".
      if (out_.riffs == 0 ? type != F("AVI ") : type != F("AVIX")) return "RIFF type " + FourccText(type);
      std::vector<Node> kids;
      std::string e = Children(riff.data() + 4, riff.data() + riff.size, kids);
      if (!e.empty()) return e;
      e = out_.riffs == 0 ? FirstRiff(kids) : Avix(kids);
      if (!e.empty()) return e;
      // Counted after parsing, so chunks read by Movi carry the number of their RIFF from 0.
      ++out_.riffs;
      // Odd data is followed by a pad byte that the size leaves out.
      pos = riff.data() + riff.size + (riff.size & 1);
    }
    if (out_.riffs == 0) return "no RIFF chunk";
    return CheckSuperIndexes();
  }

 private:
  // The chunks from begin to end must tile it exactly: the sizes add up.
  std::string Children(uint64_t begin, uint64_t end, std::vector<Node>& kids) {
    uint64_t p = begin;
    while (p < end) {
      if (end - p < 8) return "a chunk header cut by its list's end";
      Node n{Le32(&file_[p]), p, Le32(&file_[p + 4])};
      // A chunk with 5 bytes of data takes 8 + 5 + 1 = 14. The pad byte must lie within the list
      // too.
      const uint64_t next = n.data() + n.size + (n.size & 1);
      if (next > end) return "chunk " + FourccText(n.id) + " runs past its list at " + std::to_string(p);
      kids.push_back(n);
      p = next;
    }
    // The loop cannot step past end, so the two differ only when begin was already beyond it: a
    // list whose size is too small for its own type.
    return p == end ? "" : "list sizes do not add up";
  }

  // A list too short to hold a type yields 0, which matches none of the names asked for.
  uint32_t ListType(const Node& n) const { return n.size >= 4 ? Le32(&file_[n.data()]) : 0; }
  bool IsList(const Node& n, const char (&t)[5]) const { return n.id == F("LIST") && ListType(n) == F(t); }

  // Enforces the order hdrl, any JUNK, movi, an optional idx1, then JUNK alone. i moves past each
  // part as it is accepted, so whatever is left goes to Rest.
  std::string FirstRiff(const std::vector<Node>& kids) {
    size_t i = 0;
    if (kids.empty() || !IsList(kids[0], "hdrl")) return "no hdrl first";
    std::string e = Hdrl(kids[i++]);
    if (!e.empty()) return e;
    while (i < kids.size() && kids[i].id == F("JUNK")) ++i;
    if (i == kids.size() || !IsList(kids[i], "movi")) return "no movi after hdrl";
    const Node movi = kids[i++];
    std::vector<AviChunk> chunks;
    e = Movi(movi, chunks);
    if (!e.empty()) return e;
    if (i < kids.size() && kids[i].id == F("idx1")) {
      out_.hasIdx1 = true;
      e = Idx1(kids[i++], movi, chunks);
      if (!e.empty()) return e;
    }
    return Rest(kids, i);
  }

  // An idx1 is refused here, since Rest accepts nothing but JUNK after movi.
  std::string Avix(const std::vector<Node>& kids) {
    if (kids.empty() || !IsList(kids[0], "movi")) return "an AVIX without movi";
    std::vector<AviChunk> chunks;
    std::string e = Movi(kids[0], chunks);
    if (!e.empty()) return e;
    return Rest(kids, 1);
  }

  std::string Rest(const std::vector<Node>& kids, size_t i) {
    for (; i < kids.size(); ++i) {
      if (kids[i].id != F("JUNK")) return "unexpected " + FourccText(kids[i].id) + " after movi";
      // Counts the header and the data, not a pad byte. JUNK before movi is left out of this sum.
      out_.junkBytes += 8 + kids[i].size;
    }
    return "";
  }

  std::string Hdrl(const Node& hdrl) {
    std::vector<Node> kids;
    std::string e = Children(hdrl.data() + 4, hdrl.data() + hdrl.size, kids);
    if (!e.empty()) return e;
    // The exact size also makes the fixed offsets read below valid.
    if (kids.empty() || kids[0].id != F("avih") || kids[0].size != 56) return "no avih of 56 bytes";
    const uint8_t* a = &file_[kids[0].data()];
    out_.microSecPerFrame = Le32(a);
    out_.maxBytesPerSec = Le32(a + 4);
    out_.flags = Le32(a + 12);
    out_.totalFrames = Le32(a + 16);
    out_.streamCount = Le32(a + 24);
    out_.suggested = Le32(a + 28);
    out_.width = Le32(a + 32);
    out_.height = Le32(a + 36);
    // The strl lists are taken in file order, and that position is the stream number used in chunk
    // ids and in the index maps.
    for (size_t i = 1; i < kids.size(); ++i) {
      if (IsList(kids[i], "strl")) {
        e = Strl(kids[i]);
      } else if (IsList(kids[i], "odml")) {
        std::vector<Node> d;
        e = Children(kids[i].data() + 4, kids[i].data() + kids[i].size, d);
        // An error from Children is kept: this test and the reads after it run only while e is
        // empty.
        if (e.empty() && (d.size() != 1 || d[0].id != F("dmlh") || d[0].size < 4)) e = "odml without dmlh";
        if (e.empty()) {
          out_.hasDmlh = true;
          out_.dmlhFrames = Le32(&file_[d[0].data()]);
        }
      } else if (kids[i].id != F("JUNK")) {
        e = "unexpected " + FourccText(kids[i].id) + " in hdrl";
      }
      if (!e.empty()) return e;
    }
    if (out_.streams.size() != out_.streamCount) return "avih dwStreams differs from the strl lists";
    return "";
  }

  // Reads one stream's headers and sets its super index entries aside for CheckSuperIndexes,
  // because the chunks they point at have not been parsed yet.
  std::string Strl(const Node& strl) {
    std::vector<Node> kids;
    std::string e = Children(strl.data() + 4, strl.data() + strl.size, kids);
    if (!e.empty()) return e;
    if (kids.size() < 2 || kids[0].id != F("strh") || kids[0].size != 56 || kids[1].id != F("strf"))
      return "strl without strh (56 bytes) and strf";
    AviStream s;
    const uint8_t* h = &file_[kids[0].data()];
    s.strh.assign(h, h + 56);
    s.strf.assign(&file_[kids[1].data()], &file_[kids[1].data()] + kids[1].size);
    s.type = Le32(h);
    s.handler = Le32(h + 4);
    s.scale = Le32(h + 20);
    s.rate = Le32(h + 24);
    s.start = Le32(h + 28);
    s.length = Le32(h + 32);
    s.suggested = Le32(h + 36);
    s.sampleSize = Le32(h + 44);
    // The frame rectangle is four signed 16-bit values at offsets 48 to 55, the end of the 56-byte
    // header.
    for (int i = 0; i < 4; ++i) s.frame[i] = int16_t(Le16(h + 48 + 2 * i));
    // The number this stream will have once it is appended at the end of this method.
    const uint32_t stream = uint32_t(out_.streams.size());
    for (size_t i = 2; i < kids.size(); ++i) {
      if (kids[i].id == F("indx")) {
        s.hasIndx = true;
        const Node& n = kids[i];
        if (n.size < 24) return "indx too small";
        const uint8_t* x = &file_[n.data()];
        // Four 32-bit words per entry, and type 0 for an index whose entries point at other
        // indexes.
        if (Le16(x) != 4 || x[2] != 0 || x[3] != 0) return "indx is not an index of indexes";
        const uint32_t used = Le32(x + 4);
        // The chunk may be larger than its used entries, as room can be reserved ahead: 3 entries
        // need 24 + 48 = 72 bytes. The 64-bit product keeps a huge count from wrapping past the
        // check.
        if (24 + uint64_t(used) * 16 > n.size) return "indx entries past its chunk";
        superChunkId_[stream] = Le32(x + 8);
        for (uint32_t k = 0; k < used; ++k) {
          const uint8_t* p = x + 24 + 16 * k;
          super_[stream].push_back({Le64(p), Le32(p + 8), Le32(p + 12)});
        }
      } else if (kids[i].id != F("JUNK")) {
        return "unexpected " + FourccText(kids[i].id) + " in strl";
      }
    }
    out_.streams.push_back(std::move(s));
    return "";
  }

  // Sorts the children into media chunks and ix chunks, checks one against the other, then appends
  // the chunks and their data to the streams. The caller gets the chunks in file order with their
  // key flags set, as Idx1 needs them.
  std::string Movi(const Node& movi, std::vector<AviChunk>& chunks) {
    std::vector<Node> kids;
    std::string e = Children(movi.data() + 4, movi.data() + movi.size, kids);
    if (!e.empty()) return e;
    std::vector<StdIndex> indexes;
    for (const Node& n : kids) {
      // Looks at the id as four characters in file order. Le32 put the first one in the low byte,
      // so this holds on a little-endian machine.
      const uint8_t* id = reinterpret_cast<const uint8_t*>(&n.id);
      if (id[0] == 'i' && id[1] == 'x') {
        StdIndex x{n.offset, 8 + n.size, uint32_t((id[2] - '0') * 10 + (id[3] - '0')), 0, {}};
        if (n.size < 24) return "ix chunk too small";
        const uint8_t* p = &file_[n.data()];
        if (Le16(p) != 2 || p[2] != 0 || p[3] != 1) return "ix is not an index of chunks";
        const uint32_t used = Le32(p + 4);
        // Unlike the super index, this one must be filled exactly: 3 entries make 48 bytes.
        if (24 + uint64_t(used) * 8 != n.size) return "ix size and its entries differ";
        x.base = Le64(p + 12);
        for (uint32_t k = 0; k < used; ++k) x.entries.push_back({Le32(p + 24 + 8 * k), Le32(p + 28 + 8 * k)});
        // Has to come before the next check, since ChunkIdOf indexes the streams with this number.
        if (x.stream >= out_.streams.size()) return "ix of no stream";
        if (Le32(p + 8) != ChunkIdOf(x.stream)) return "ix names another chunk id";
        indexes.push_back(std::move(x));
        continue;
      }
      if (n.id == F("LIST")) return "a list inside movi";
      // "01wb" gives 1. The digits are checked right after, before the number is used as an index.
      const uint32_t stream = uint32_t((id[0] - '0') * 10 + (id[1] - '0'));
      if (id[0] < '0' || id[0] > '9' || id[1] < '0' || id[1] > '9' || stream >= out_.streams.size())
        return "chunk " + FourccText(n.id) + " of no stream";
      if (n.id != ChunkIdOf(stream)) return "chunk " + FourccText(n.id) + " has another id than its stream";
      chunks.push_back({n.id, n.offset, n.size, out_.riffs, false});
    }
    // Each stream with chunks here has one standard index listing exactly them, in order.
    for (uint32_t s = 0; s < out_.streams.size(); ++s) {
      // These pointers stay valid because chunks no longer grows; through them the key flags are
      // written back into it.
      std::vector<AviChunk*> mine;
      for (AviChunk& c : chunks)
        if (ChunkStream(c.id) == s) mine.push_back(&c);
      const StdIndex* found = nullptr;
      for (const StdIndex& x : indexes) {
        if (x.stream != s) continue;
        if (found) return "two standard indexes of one stream in one RIFF";
        found = &x;
      }
      if (mine.empty() && !found) continue;
      if (!found) return "stream " + std::to_string(s) + "'s chunks have no standard index";
      if (found->entries.size() != mine.size()) return "a standard index misses chunks";
      for (size_t k = 0; k < mine.size(); ++k) {
        const auto& ent = found->entries[k];
        // The entry points at the chunk's data, 8 bytes after its header: with base 4000, a chunk
        // at 5000 is listed as 1008.
        if (found->base + ent.first != mine[k]->offset + 8) return "a standard index entry's offset is wrong";
        if ((ent.second & 0x7FFFFFFFu) != mine[k]->size) return "a standard index entry's size is wrong";
        mine[k]->key = !(ent.second & 0x80000000u);
      }
      // Appended RIFF by RIFF, the order in which CheckSuperIndexes expects the super index to
      // list them.
      ixSeen_[s].push_back(*found);
    }
    for (const AviChunk& c : chunks) {
      AviStream& st = out_.streams[ChunkStream(c.id)];
      st.chunks.push_back(c);
      // Joins the data of all the stream's chunks across RIFF chunks, without headers or padding;
      // an empty chunk adds nothing.
      st.payload.insert(st.payload.end(), &file_[c.offset + 8], &file_[c.offset + 8] + c.size);
    }
    return "";
  }

  std::string Idx1(const Node& idx1, const Node& movi, const std::vector<AviChunk>& chunks) {
    if (idx1.size % 16) return "idx1 size not a multiple of 16";
    if (idx1.size / 16 != chunks.size()) return "idx1 does not list every chunk of the first RIFF";
    // Offsets in idx1 count from this FOURCC to a chunk's header, so a chunk right after it has
    // offset 4. The standard indexes point at the data instead.
    const uint64_t base = movi.data();  // the 'movi' FOURCC
    for (size_t k = 0; k < chunks.size(); ++k) {
      const uint8_t* p = &file_[idx1.data() + 16 * k];
      if (Le32(p) != chunks[k].id) return "idx1 entry " + std::to_string(k) + " names another chunk";
      // Bit 0x10 marks a key frame here, whereas the standard index sets a bit for frames that are
      // not; key was taken from the latter.
      if (((Le32(p + 4) & 0x10) != 0) != chunks[k].key) return "idx1 and the standard index differ on a key frame";
      if (base + Le32(p + 8) != chunks[k].offset) return "idx1 entry " + std::to_string(k) + "'s offset is wrong";
      if (Le32(p + 12) != chunks[k].size) return "idx1 entry " + std::to_string(k) + "'s size is wrong";
    }
    return "";
  }

  // Each super index lists exactly the standard indexes of its stream, with their durations.
  std::string CheckSuperIndexes() {
    for (uint32_t s = 0; s < out_.streams.size(); ++s) {
      const AviStream& st = out_.streams[s];
      const auto& seen = ixSeen_[s];
      const auto& sup = super_[s];
      if (!st.hasIndx) {
        // Movi demands a standard index wherever a stream has chunks, so a stream passes here
        // without a super index only if it has none.
        if (!seen.empty()) return "a stream with standard indexes but no super index";
        continue;
      }
      if (superChunkId_[s] != ChunkIdOf(s)) return "indx names another chunk id";
      if (sup.size() != seen.size()) return "the super index does not list every standard index";
      for (size_t k = 0; k < sup.size(); ++k) {
        if (sup[k].offset != seen[k].offset || sup[k].size != seen[k].size)
          return "a super index entry points elsewhere";
        // Video lasts one tick per chunk, empty ones included. With a sample size the ticks are
        // samples: 3200 bytes of 2-byte samples make 1600.
        uint64_t ticks = seen[k].entries.size();
        if (st.sampleSize) {
          uint64_t bytes = 0;
          for (const auto& e : seen[k].entries) bytes += e.second & 0x7FFFFFFFu;
          ticks = bytes / st.sampleSize;
        }
        if (sup[k].duration != ticks) return "a super index entry's duration is wrong";
      }
    }
    return "";
  }

  // The id a stream's chunks must carry, such as "00dc" or "01wb". Video gets "db" for compression
  // 0 or 3 and "dc" otherwise, with a format too short to hold the field treated as 0. s must be
  // the number of a stream already read.
  uint32_t ChunkIdOf(uint32_t s) const {
    const AviStream& st = out_.streams[s];
    char t[2] = {'w', 'b'};
    if (st.type == F("vids")) {
      const uint32_t compression = st.strf.size() >= 20 ? Le32(&st.strf[16]) : 0;
      t[0] = 'd';
      t[1] = compression == 0 || compression == 3 ? 'b' : 'c';
    }
    return uint32_t('0' + s / 10) | uint32_t('0' + s % 10) << 8 | uint32_t(uint8_t(t[0])) << 16 |
           uint32_t(uint8_t(t[1])) << 24;
  }
  // Undoes the digits of ChunkIdOf. It does not check them, so it is meant for ids that Movi has
  // already matched to a stream.
  static uint32_t ChunkStream(uint32_t id) { return ((id & 0xFF) - '0') * 10 + (((id >> 8) & 0xFF) - '0'); }

  struct Super {
    uint64_t offset;
    uint32_t size, duration;
  };
  const std::vector<uint8_t>& file_;
  AviFile& out_;
  // These maps are keyed by stream number. Looking up a stream that has no entry creates an empty
  // list, which the checks read as no indexes.
  std::map<uint32_t, std::vector<Super>> super_;
  std::map<uint32_t, uint32_t> superChunkId_;
  std::map<uint32_t, std::vector<StdIndex>> ixSeen_;
};

}  // namespace

// Unprintable bytes become '?', so an error about a damaged id stays readable.
std::string FourccText(uint32_t fcc) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    const char c = char((fcc >> (8 * i)) & 0xFF);
    s += (c >= 32 && c < 127) ? c : '?';
  }
  return s;
}

std::string ReadAvi(const std::vector<uint8_t>& file, AviFile& out) {
  // The same result object can be used again. After an error it holds what was read up to that
  // point.
  out = AviFile{};
  Reader r(file, out);
  return r.Run();
}

}  // namespace mivo_test
