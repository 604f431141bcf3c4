// A forma INI (ver ini.hpp). O texto pronto fecha a última seção com a linha vazia sem mudar o
// que já foi escrito, para que texto() possa ser pedido no meio e a escrita continuar.
#include "core/acbr/ini.hpp"

#include <sstream>

#include "core/comum/texto.hpp"

namespace quelta::acbr {

std::string valor_ini_seguro(std::string_view valor) {
  std::string r(valor);
  for (char& c : r)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return r;
}

Ini& Ini::secao(std::string_view nome) {
  if (aberta_) texto_ += '\n';
  texto_ += "[" + valor_ini_seguro(nome) + "]\n";
  aberta_ = true;
  return *this;
}

Ini& Ini::valor(std::string_view chave, std::string_view v) {
  texto_ += valor_ini_seguro(chave) + " = " + valor_ini_seguro(v) + "\n";
  return *this;
}

const std::string& Ini::texto() const {
  pronto_ = texto_ + (aberta_ ? "\n" : "");
  return pronto_;
}

std::string ler_valor_ini(std::string_view texto, std::string_view secao, std::string_view chave) {
  std::istringstream in{std::string(texto)};
  std::string linha, atual;
  const std::string sec = texto::minusculas(secao), k = texto::minusculas(chave);
  while (std::getline(in, linha)) {
    std::string l = texto::aparar(linha);
    if (l.size() >= 2 && l.front() == '[' && l.back() == ']') {
      atual = texto::minusculas(texto::aparar(l.substr(1, l.size() - 2)));
      continue;
    }
    size_t igual = l.find('=');
    if (igual == std::string::npos || atual != sec) continue;
    if (texto::minusculas(texto::aparar(l.substr(0, igual))) == k) return texto::aparar(l.substr(igual + 1));
  }
  return {};
}

}  // namespace quelta::acbr
