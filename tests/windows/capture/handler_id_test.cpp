// The interface IDs of the two typed event handlers the library implements,
// derived by the Windows Runtime's rule for instances of a parameterised
// interface: SHA-1 over the rule's namespace ID and the instance's signature,
// made a name-based (version 5) GUID. The signatures name the runtime classes
// by their default interfaces' IDs as declared, so the derivation holds those
// too; the values are those a study of the Runtime computed.
#include <gtest/gtest.h>

#include <windows.h>
#include <bcrypt.h>

#include <cstdio>
#include <string>
#include <vector>

#include "winrt/capture_abi.h"

namespace {

std::string Text(const GUID& id) {
  char text[37];
  std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0], id.Data4[1], id.Data4[2],
                id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6], id.Data4[7]);
  return text;
}

std::vector<uint8_t> Sha1(const std::vector<uint8_t>& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  std::vector<uint8_t> digest(20);
  EXPECT_EQ(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0), 0);
  EXPECT_EQ(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0), 0);
  EXPECT_EQ(BCryptHashData(hash, const_cast<PUCHAR>(bytes.data()), static_cast<ULONG>(bytes.size()), 0), 0);
  EXPECT_EQ(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0), 0);
  BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return digest;
}

// The rule: the namespace ID's bytes in network order, then the signature in
// UTF-8; of the digest the first 16 bytes, read in network order, with the
// version (5) and the variant bits set.
GUID ParameterisedInterfaceId(const std::string& signature) {
  static const uint8_t kNamespace[16] = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                         0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
  std::vector<uint8_t> input(kNamespace, kNamespace + 16);
  input.insert(input.end(), signature.begin(), signature.end());
  std::vector<uint8_t> d = Sha1(input);
  d[6] = static_cast<uint8_t>((d[6] & 0x0f) | 0x50);
  d[8] = static_cast<uint8_t>((d[8] & 0x3f) | 0x80);
  GUID id;
  id.Data1 = static_cast<unsigned long>(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
  id.Data2 = static_cast<unsigned short>(d[4] << 8 | d[5]);
  id.Data3 = static_cast<unsigned short>(d[6] << 8 | d[7]);
  for (int i = 0; i < 8; ++i) id.Data4[i] = d[8 + i];
  return id;
}

// TypedEventHandler<class, Object>: a runtime class by its name and default
// interface, Object as IInspectable.
std::string HandlerSignature(const std::wstring& className, const GUID& defaultInterface) {
  return "pinterface({" + Text(scrivel::abi::kTypedEventHandlerId) + "};rc(" +
         std::string(className.begin(), className.end()) + ";{" + Text(defaultInterface) + "});cinterface(IInspectable))";
}

TEST(HandlerInterfaceIds, FollowTheRuntimesRuleForParameterisedInterfaces) {
  struct Case {
    const char* handler;
    std::string signature;
    GUID declared;
    const char* study;
  };
  const Case cases[] = {
      {"the frame pool's FrameArrived",
       HandlerSignature(scrivel::abi::kFramePoolClass, __uuidof(scrivel::abi::IDirect3D11CaptureFramePool)),
       __uuidof(scrivel::abi::IFrameArrivedHandler), "51a947f7-79cf-5a3e-a3a5-1289cfa6dfe8"},
      {"the item's Closed",
       HandlerSignature(scrivel::abi::kGraphicsCaptureItemClass, __uuidof(scrivel::abi::IGraphicsCaptureItem)),
       __uuidof(scrivel::abi::IItemClosedHandler), "e9c610c0-a68c-5bd9-8021-8589346eeee2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handler);
    SCOPED_TRACE(c.signature);
    const GUID derived = ParameterisedInterfaceId(c.signature);
    EXPECT_EQ(Text(derived), c.study);
    EXPECT_EQ(Text(c.declared), c.study);
  }
}

}  // namespace
