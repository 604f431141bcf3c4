#include "core/services/cobranca/cnab_registro.hpp"

#include "core/comum/texto.hpp"

namespace quelta::cobranca {

std::string sem_acento(std::string_view texto) {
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
  std::string limpo = sem_acento(texto);
  if (limpo.size() > size_t(n)) limpo.resize(size_t(n));
  linha_ += limpo;
  linha_.append(size_t(n) - limpo.size(), ' ');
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
  return digitos(n, valor, texto::apenas_digitos(valor));
}

Registro& Registro::num(int n, int64_t valor) {
  const std::string t = std::to_string(valor);
  return digitos(n, t, texto::apenas_digitos(t));
}

Registro& Registro::valor(int n, const Decimal& v, int casas) {
  const std::string t = v.quantizar(casas, Arredondamento::HALF_EVEN).texto();
  return digitos(n, t, texto::apenas_digitos(t));
}

Registro& Registro::data(int n, const std::optional<Data>& d) {
  if (!d) return zeros(n);
  char b[16];
  if (n == 6) {
    std::snprintf(b, sizeof b, "%02d%02d%02d", d->dia(), d->mes(), d->ano() % 100);
  } else {
    std::snprintf(b, sizeof b, "%02d%02d%04d", d->dia(), d->mes(), d->ano());
  }
  return digitos(n, b, b);
}

Registro& Registro::brancos(int n) {
  linha_.append(size_t(n), ' ');
  return *this;
}

Registro& Registro::zeros(int n) {
  linha_.append(size_t(n), '0');
  return *this;
}

std::string Registro::fechar() const {
  if (linha_.size() != size_t(tamanho_)) {
    throw RemessaError("Registro montado com " + std::to_string(linha_.size()) +
                       " posições, mas o layout tem " + std::to_string(tamanho_) +
                       ". É erro de programação no layout, não de dados.");
  }
  return linha_;
}

}  // namespace quelta::cobranca
