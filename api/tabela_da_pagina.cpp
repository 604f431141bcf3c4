#include "api/tabela_da_pagina.hpp"

#include <algorithm>
#include <string>

namespace quelta::api {

namespace {

// Cada valor vira o texto que a página mostrou; null fica ausente. Um número JSON é esse número:
// vai na escrita brasileira ("12,345", "1,5"), que numero_de lê de volta ao mesmo valor; a
// escrita do JSON ("12.345") seria lida como milhar e daria outro número.
std::optional<std::string> texto_da_celula(const Json& v) {
  if (v.is_null()) return std::nullopt;
  if (v.is_string()) return v.get<std::string>();
  if (v.is_boolean()) return v.get<bool>() ? "Sim" : "Não";
  if (v.is_number_integer() || v.is_number_unsigned()) return v.dump();
  if (v.is_number_float()) {
    std::optional<Decimal> d;
    try {
      d = Decimal::de_double(v.get<double>());
    } catch (const ValorInvalidoError&) {
      throw ArgumentoInvalidoError("Valor numérico inválido na listagem: " + v.dump());
    }
    std::string t = d->texto();
    std::replace(t.begin(), t.end(), '.', ',');
    return t;
  }
  throw ArgumentoInvalidoError("Valor da listagem inválido.");
}

}  // namespace

std::vector<exportacao::Coluna> ler_colunas(const Json& colunas) {
  if (!colunas.is_array()) throw ArgumentoInvalidoError("As colunas da listagem devem ser uma lista.");
  std::vector<exportacao::Coluna> lidas;
  lidas.reserve(colunas.size());
  for (const Json& c : colunas) {
    exportacao::Coluna col;
    if (c.is_object()) {
      // A página manda {nome, rotulo, tipo}; sem rótulo, o nome serve de cabeçalho.
      if (c.contains("rotulo") && c["rotulo"].is_string()) col.rotulo = c["rotulo"].get<std::string>();
      else if (c.contains("nome") && c["nome"].is_string()) col.rotulo = c["nome"].get<std::string>();
      if (c.contains("tipo") && c["tipo"].is_string()) col.tipo = c["tipo"].get<std::string>();
    } else if (c.is_string()) {
      col.rotulo = c.get<std::string>();
    } else {
      throw ArgumentoInvalidoError("Coluna da listagem inválida.");
    }
    lidas.push_back(std::move(col));
  }
  return lidas;
}

std::vector<exportacao::Linha> ler_linhas(const Json& linhas) {
  if (!linhas.is_array()) throw ArgumentoInvalidoError("As linhas da listagem devem ser uma lista.");
  std::vector<exportacao::Linha> lidas;
  lidas.reserve(linhas.size());
  for (const Json& l : linhas) {
    exportacao::Linha linha;
    if (l.is_array()) {
      linha.reserve(l.size());
      for (const Json& v : l) linha.push_back(texto_da_celula(v));
    } else {
      throw ArgumentoInvalidoError("Linha da listagem inválida.");
    }
    lidas.push_back(std::move(linha));
  }
  return lidas;
}

}  // namespace quelta::api
