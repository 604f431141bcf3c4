// UUIDs: versão 4 com bytes do gerador seguro do OpenSSL; versão 5 com SHA-1 do OpenSSL sobre os
// 16 bytes do espaço de nomes seguidos do nome em UTF-8, como uuid.uuid5 do Python.
#include "core/comum/uuid.hpp"

#include <openssl/rand.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>

#include "core/comum/erros.hpp"

namespace quelta {

namespace {

using Bytes = std::array<unsigned char, 16>;

std::string canonico(const Bytes& b) {
  static constexpr char HEX[] = "0123456789abcdef";
  std::string s;
  s.reserve(36);
  for (size_t i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) s.push_back('-');
    s.push_back(HEX[b[i] >> 4]);
    s.push_back(HEX[b[i] & 0x0F]);
  }
  return s;
}

int valor_hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Aceita o que uuid.UUID do Python aceita: hífens em qualquer lugar, chaves em volta e o
// prefixo "urn:uuid:", desde que restem 32 dígitos hexadecimais.
Bytes ler_uuid(std::string_view texto) {
  std::string_view s = texto;
  if (s.size() >= 9 && (s.substr(0, 9) == "urn:uuid:" || s.substr(0, 9) == "URN:UUID:")) s.remove_prefix(9);
  if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
  Bytes b{};
  size_t n = 0;
  for (char c : s) {
    if (c == '-') continue;
    const int v = valor_hex(c);
    if (v < 0 || n >= 32) throw ValorInvalidoError("UUID inválido: " + std::string(texto.substr(0, 60)));
    b[n / 2] = static_cast<unsigned char>(n % 2 == 0 ? v << 4 : (b[n / 2] | v));
    ++n;
  }
  if (n != 32) throw ValorInvalidoError("UUID inválido: " + std::string(texto.substr(0, 60)));
  return b;
}

void marcar(Bytes& b, int versao) {
  b[6] = static_cast<unsigned char>((b[6] & 0x0F) | (versao << 4));
  b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);  // variante RFC 4122
}

}  // namespace

std::string novo_uuid() {
  Bytes b{};
  if (RAND_bytes(b.data(), static_cast<int>(b.size())) != 1)
    throw FalhaExternaError("Não foi possível obter números aleatórios do sistema.");
  marcar(b, 4);
  return canonico(b);
}

std::string uuid_v5(std::string_view espaco_de_nomes, std::string_view nome) {
  const Bytes ns = ler_uuid(espaco_de_nomes);
  unsigned char resumo[EVP_MAX_MD_SIZE];
  unsigned int tamanho = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
                  EVP_DigestUpdate(ctx, ns.data(), ns.size()) == 1 &&
                  EVP_DigestUpdate(ctx, nome.data(), nome.size()) == 1 &&
                  EVP_DigestFinal_ex(ctx, resumo, &tamanho) == 1 && tamanho >= 16;
  EVP_MD_CTX_free(ctx);
  if (!ok) throw FalhaExternaError("Não foi possível calcular o SHA-1 do UUID.");
  Bytes b{};
  for (size_t i = 0; i < 16; ++i) b[i] = resumo[i];
  marcar(b, 5);
  return canonico(b);
}

}  // namespace quelta
