/*
 * Turns result codes into French messages, and converts the header, layer descriptors and chunk
 * records between structs and fixed-size byte arrays. Each encoder clears its record and writes
 * the fields at fixed offsets, and the matching decoder reads them back from the same offsets. A
 * layout change must therefore be made in both functions of a pair. The decoders copy values as
 * they find them and validate nothing, so checks on magic, version or sizes fall to the caller.
 */
#include "kevo/kevo_format.h"

namespace kevo {

// Takes a plain int so that codes outside KevoResult are accepted too and get the default text.
// The views refer to string literals and stay valid for the whole run.
std::string_view kevoResultToString(int result) {
    switch (result) {
    case Success: return "Opération réussie (Success)";
    case InvalidMagic: return "Nombre magique invalide (attendu 'KVFX')";
    case UnsupportedVersion:
        return "Version non supportée : fichier écrit par une version antérieure du codec, à reconvertir depuis sa "
               "source";
    case CorruptHeader: return "En-tête de fichier corrompu";
    case AlignmentError: return "Alignement 4KB non respecté";
    case AovNotFound: return "Passe AOV demandée introuvable";
    case DecompressionError: return "Erreur lors de la décompression du chunk";
    case CompressionError: return "Erreur lors de la compression du chunk";
    case IoError: return "Erreur d'entrée/sortie sur le fichier";
    case BufferTooSmall: return "Buffer de destination trop petit";
    case InvalidArgument: return "Argument invalide fourni";
    case ResidualFrame:
        return "Image P : ce fichier ne porte pas l'image mais sa différence avec la précédente. Le reconvertir sans "
               "--temporal donne un fichier lisible partout ; le décoder tel quel rendrait une image presque noire";
    default: return "Erreur inconnue";
    }
}

using namespace detail;

void encodeHeader(const KevoHeader& h, uint8_t out[128]) {
    // The fields end at byte 76; clearing first makes bytes 76 to 127 zero in each header written.
    std::memset(out, 0, 128);
    wr32(out + 0, h.magic);
    wr16(out + 4, h.version);
    wr16(out + 6, h.reserved0);
    wr32(out + 8, h.headerSize);
    wr32(out + 12, h.flags);
    wr32(out + 16, h.width);
    wr32(out + 20, h.height);
    wr16(out + 24, h.tileWidth);
    wr16(out + 26, h.tileHeight);
    wr16(out + 28, h.aovCount);
    wr16(out + 30, h.mipCount);
    wr64(out + 32, h.aovTableOffset);
    wr64(out + 40, h.chunkTableOffset);
    wr32(out + 48, h.chunkCount);
    wr32(out + 52, h.colorSpace);
    wr64(out + 56, h.temporalOffset);
    wr64(out + 64, h.metadataOffset);
    wr32(out + 72, h.metadataSize);
}

KevoHeader decodeHeader(const uint8_t in[128]) {
    KevoHeader h;
    h.magic = rd32(in + 0);
    h.version = rd16(in + 4);
    h.reserved0 = rd16(in + 6);
    h.headerSize = rd32(in + 8);
    h.flags = rd32(in + 12);
    h.width = rd32(in + 16);
    h.height = rd32(in + 20);
    h.tileWidth = rd16(in + 24);
    h.tileHeight = rd16(in + 26);
    h.aovCount = rd16(in + 28);
    h.mipCount = rd16(in + 30);
    h.aovTableOffset = rd64(in + 32);
    h.chunkTableOffset = rd64(in + 40);
    h.chunkCount = rd32(in + 48);
    h.colorSpace = rd32(in + 52);
    h.temporalOffset = rd64(in + 56);
    h.metadataOffset = rd64(in + 64);
    h.metadataSize = rd32(in + 72);
    return h;
}

void encodeAov(const KevoAovDescriptor& d, uint8_t out[64]) {
    std::memset(out, 0, 64);
    // All 32 bytes are copied, terminator or not, so a name may fill the field completely.
    std::memcpy(out, d.name, 32);
    wr32(out + 32, d.id);
    wr16(out + 36, d.channels);
    wr16(out + 38, d.dataType);
    wr16(out + 40, d.semantic);
    // Bytes 43 to 63 stay zero from the memset, whatever d.reserved holds.
    out[42] = d.codec;
}

KevoAovDescriptor decodeAov(const uint8_t in[64]) {
    KevoAovDescriptor d;
    std::memcpy(d.name, in, 32);
    d.id = rd32(in + 32);
    d.channels = rd16(in + 36);
    d.dataType = rd16(in + 38);
    d.semantic = rd16(in + 40);
    d.codec = in[42];
    // 43 + 21 = 64, so this takes the rest of the record.
    std::memcpy(d.reserved, in + 43, 21);
    return d;
}

// The fields fill all 32 bytes without a gap: the last one starts at 28 and is 4 bytes long.
void encodeChunk(const KevoChunkRecord& c, uint8_t out[32]) {
    std::memset(out, 0, 32);
    wr32(out + 0, c.aovId);
    wr16(out + 4, c.mip);
    wr16(out + 6, c.tileX);
    wr16(out + 8, c.tileY);
    out[10] = c.codec;
    out[11] = c.flags;
    wr32(out + 12, c.prefixHint);
    wr64(out + 16, c.offset);
    wr32(out + 24, c.compressedSize);
    wr32(out + 28, c.uncompressedSize);
}

// Tile coordinates and mip are 16-bit in the record, while offset is 64-bit and so can point
// beyond 4 GiB.
KevoChunkRecord decodeChunk(const uint8_t in[32]) {
    KevoChunkRecord c;
    c.aovId = rd32(in + 0);
    c.mip = rd16(in + 4);
    c.tileX = rd16(in + 6);
    c.tileY = rd16(in + 8);
    c.codec = in[10];
    c.flags = in[11];
    c.prefixHint = rd32(in + 12);
    c.offset = rd64(in + 16);
    c.compressedSize = rd32(in + 24);
    c.uncompressedSize = rd32(in + 28);
    return c;
}

}  // namespace kevo
