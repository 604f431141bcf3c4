// UUIDs: v5 julgado por uuid.uuid5 do Python; v4 com versão, variante e forma canônica.
#include "core/comum/uuid.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <regex>
#include <set>
#include <sstream>

#include "core/comum/erros.hpp"
#include "tests/apoio/processo.hpp"

namespace quelta {
namespace {

// Both sides hash the same 3 × 5 pairs, so uuid_v5 is checked on its parsing of the namespace as
// well as on its digest.
TEST(Uuid, V5ContraPython) {
  // The 300-byte name spans several 64-byte SHA-1 blocks, and the accented one checks that the raw
  // UTF-8 bytes are what gets hashed.
  const std::vector<std::string> nomes = {"", "python.org", "empresa:12345678000190", "ação çé 日本 😀",
                                          std::string(300, 'x')};
  // Canonical, uppercase and braced spellings are all valid for Python's uuid.UUID, so uuid_v5 has
  // to accept them too.
  const std::vector<std::string> espacos = {std::string(UUID_NAMESPACE_DNS),
                                            "6BA7B811-9DAD-11D1-80B4-00C04FD430C8",
                                            "{0f5e2f4a-2b1c-4d3e-8f70-a1b2c3d4e5f6}"};
  // Namespaces outside, names inside: the loops below must keep this order, because the output
  // lines carry no key.
  const std::string script =
      "import json,sys,uuid\n"
      "p=json.loads(sys.argv[1])\n"
      "for e in p['espacos']:\n"
      "  for n in p['nomes']: print(uuid.uuid5(uuid.UUID(e), n))\n";
  int status = -1;
  const auto saida = apoio::executar(
      "/usr/bin/python3 -c " + apoio::aspas_shell(script) + " " +
          apoio::aspas_shell(nlohmann::json{{"espacos", espacos}, {"nomes", nomes}}.dump()),
      &status);
  ASSERT_EQ(status, 0);
  std::istringstream in(saida);
  for (const auto& e : espacos)
    for (const auto& n : nomes) {
      std::string esperado;
      // Stops at the first missing line instead of comparing against an empty string.
      ASSERT_TRUE(std::getline(in, esperado));
      EXPECT_EQ(uuid_v5(e, n), esperado) << e << " " << n;
    }
  EXPECT_THROW(uuid_v5("nao-e-uuid", "x"), ValorInvalidoError);
  // The last group has 11 digits here and 14 in the next case, instead of 12.
  EXPECT_THROW(uuid_v5("6ba7b810-9dad-11d1-80b4-00c04fd430c", "x"), ValorInvalidoError);
  EXPECT_THROW(uuid_v5("6ba7b810-9dad-11d1-80b4-00c04fd430c8aa", "x"), ValorInvalidoError);
}

TEST(Uuid, V4CanonicoAleatorio) {
  // The fixed 4 is the version; [89ab] are the digits whose top two bits are 10, the variant.
  const std::regex forma("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<std::string> vistos;
  for (int i = 0; i < 2000; ++i) {
    const std::string u = novo_uuid();
    ASSERT_TRUE(std::regex_match(u, forma)) << u;
    vistos.insert(u);
  }
  // The set drops repeats, so 2000 entries means 2000 distinct values.
  EXPECT_EQ(vistos.size(), 2000u);
  // O Python lê o nosso texto como versão 4, variante RFC 4122, e o escreve igual.
  const std::string u = novo_uuid();
  int status = -1;
  const auto saida = apoio::executar(
      "/usr/bin/python3 -c 'import sys,uuid; x=uuid.UUID(sys.argv[1]); print(x.version, x.variant == uuid.RFC_4122, x)' " + u,
      &status);
  EXPECT_EQ(saida, "4 True " + u + "\n");
}

}  // namespace
}  // namespace quelta
