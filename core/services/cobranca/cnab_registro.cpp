#include "core/services/cobranca/cnab_registro.hpp"

#include <algorithm>
#include <cstdint>

#include "core/comum/texto.hpp"

namespace quelta::cobranca {

namespace {

bool so_ascii_imprimivel(std::string_view t) {
  for (unsigned char c : t) {
    if (c < 32 || c > 126) return false;
  }
  return true;
}

// U+00C0 a U+00FF (UTF-8 "C3 80" a "C3 BF") já limpos: a letra base da NFKD, em maiúscula, ou
// espaço para o que não se decompõe em ASCII (Æ, Ð, ×, Ø, Þ, ß, ...). Os nomes e endereços
// brasileiros quase só têm estes; o teste confere a tabela contra a decomposição completa.
constexpr char LATIN1_LIMPO[65] =
    "AAAAAA CEEEEIIII NOOOOO  UUUUY  AAAAAA CEEEEIIII NOOOOO  UUUUY Y";

char maiuscula(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

// Limpa pela tabela quando o texto só tem ASCII imprimível e letras de U+00C0 a U+00FF; falso
// quando aparece outra coisa (a decomposição completa decide).
bool limpar_rapido(std::string_view t, std::string& saida) {
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c >= 32 && c <= 126) {
      saida.push_back(maiuscula(char(c)));
    } else if (c == 0xC3 && i + 1 < t.size() &&
               (static_cast<unsigned char>(t[i + 1]) & 0xC0) == 0x80) {
      saida.push_back(LATIN1_LIMPO[static_cast<unsigned char>(t[++i]) - 0x80]);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

std::string sem_acento(std::string_view texto) {
  {
    std::string saida;
    saida.reserve(texto.size());
    if (limpar_rapido(texto, saida)) return saida;
  }
  // sem_acentos já faz a NFKD ("º" vira "o"); o que sobra fora do ASCII imprimível (travessão,
  // aspas curvas, controles) vira um espaço por caractere, para não encostar palavras.
  const std::string base = texto::sem_acentos(texto);
  std::string saida;
  saida.reserve(base.size());
  for (size_t i = 0; i < base.size();) {
    const unsigned char c = static_cast<unsigned char>(base[i]);
    size_t n = 1;
    if (c >= 0xF0) n = 4;
    else if (c >= 0xE0) n = 3;
    else if (c >= 0xC0) n = 2;
    if (c >= 32 && c <= 126) {
      saida.push_back(c >= 'a' && c <= 'z' ? char(c - 32) : char(c));
      ++i;
      continue;
    }
    // Um caractere de vários bytes vira um espaço só; bytes de continuação soltos, um cada.
    saida.push_back(' ');
    size_t j = i + 1;
    while (j < base.size() && j < i + n && (static_cast<unsigned char>(base[j]) & 0xC0) == 0x80) ++j;
    i = j;
  }
  return saida;
}

Registro::Registro(int tamanho) : tamanho_(tamanho) { linha_.reserve(size_t(tamanho)); }

Registro& Registro::alfa(int n, std::string_view texto) {
  const size_t largura = size_t(n);
  if (so_ascii_imprimivel(texto)) {
    const size_t k = std::min(largura, texto.size());
    for (size_t i = 0; i < k; ++i) linha_.push_back(maiuscula(texto[i]));
    linha_.append(largura - k, ' ');
    return *this;
  }
  std::string limpo = sem_acento(texto);
  if (limpo.size() > largura) limpo.resize(largura);
  linha_ += limpo;
  linha_.append(largura - limpo.size(), ' ');
  return *this;
}

Registro& Registro::digitos(int n, std::string_view mostrado, std::string_view d) {
  if (d.size() > size_t(n)) {
    throw RemessaError("O valor “" + std::string(mostrado) + "” não cabe em " +
                       std::to_string(n) + " posições (posição " + std::to_string(posicao()) +
                       " do registro).");
  }
  linha_.append(size_t(n) - d.size(), '0');
  linha_ += d;
  return *this;
}

Registro& Registro::num(int n, std::string_view valor) {
  char buf[64];
  size_t k = 0;
  for (char c : valor) {
    if (c < '0' || c > '9') continue;
    if (k == sizeof buf) return digitos(n, valor, texto::apenas_digitos(valor));
    buf[k++] = c;
  }
  return digitos(n, valor, std::string_view(buf, k));
}

Registro& Registro::num(int n, int64_t valor) {
  char buf[24];
  size_t k = sizeof buf;
  uint64_t v = valor < 0 ? 0 - static_cast<uint64_t>(valor) : static_cast<uint64_t>(valor);
  do {
    buf[--k] = char('0' + v % 10);
    v /= 10;
  } while (v);
  const std::string_view d(buf + k, sizeof buf - k);
  if (d.size() > size_t(n)) return digitos(n, std::to_string(valor), d);
  return digitos(n, d, d);
}

Registro& Registro::valor(int n, const Decimal& v, int casas) {
  const std::string t = v.quantizar(casas, Arredondamento::HALF_EVEN).texto();
  return digitos(n, t, texto::apenas_digitos(t));
}

Registro& Registro::data(int n, const std::optional<Data>& d) {
  if (!d) return zeros(n);
  const auto dois = [](char* p, int v) {
    p[0] = char('0' + v / 10 % 10);
    p[1] = char('0' + v % 10);
  };
  char b[8];
  dois(b, d->dia());
  dois(b + 2, d->mes());
  if (n == 6) {
    dois(b + 4, d->ano() % 100);
  } else {
    dois(b + 4, d->ano() / 100);
    dois(b + 6, d->ano() % 100);
  }
  const std::string_view t(b, n == 6 ? 6 : 8);
  return digitos(n, t, t);
}

Registro& Registro::brancos(int n) {
  linha_.append(size_t(n), ' ');
  return *this;
}

Registro& Registro::zeros(int n) {
  linha_.append(size_t(n), '0');
  return *this;
}

void Registro::fechar_em(std::string& saida) const {
  verificar_tamanho();
  saida += linha_;
  saida += "\r\n";
}

std::string Registro::fechar() const {
  verificar_tamanho();
  return linha_;
}

void Registro::verificar_tamanho() const {
  if (linha_.size() != size_t(tamanho_)) {
    throw RemessaError("Registro montado com " + std::to_string(linha_.size()) +
                       " posições, mas o layout tem " + std::to_string(tamanho_) +
                       ". É erro de programação no layout, não de dados.");
  }
}

}  // namespace quelta::cobranca
