// Interno da persistência: o estado de uma linha e a conversão entre Valor e SQLite.
// Não incluir fora de core/database.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/models/catalogo.hpp"

struct sqlite3_stmt;

namespace quelta::database::detail {

// Estado de uma linha. `carregados` guarda os valores como estão gravados; `alterados` só as
// colunas cujo valor atual difere do gravado (par posição, valor), assim ler uma linha não copia
// nada e o flush já sabe o que mudou. Numa linha nova, `carregados` é todo nulo e `alterados`
// tem o que o código definiu.
// `indice` nulo: `carregados` tem um valor por coluna do catálogo, na ordem da tabela. Não nulo
// (leitura de só algumas colunas, Consulta::colunas): indice[posição] é o lugar da coluna em
// `carregados`, ou -1 para coluna que a leitura não trouxe; o mesmo índice é partilhado pelas
// linhas da consulta, e `carregados` fica com só as colunas lidas. Ler uma coluna não trazida é
// erro do programa; dar-lhe valor é sempre mudança.
// `sujos` aponta para a lista da sessão que acompanha a linha (nulo quando solta).
struct DadosRegistro {
  const modelos::Tabela* tabela = nullptr;
  std::vector<Valor> carregados;
  std::shared_ptr<const std::vector<int>> indice;
  std::vector<std::pair<int, Valor>> alterados;
  int64_t id = 0;
  bool novo = true;
  bool marcado_sujo = false;
  bool a_excluir = false;  // na lista de exclusão da sessão que a acompanha
  std::vector<std::shared_ptr<DadosRegistro>>* sujos = nullptr;

  bool carregada(int pos) const { return !indice || (*indice)[static_cast<size_t>(pos)] >= 0; }
  // Valor gravado de uma coluna carregada.
  const Valor& gravado(int pos) const {
    return carregados[static_cast<size_t>(indice ? (*indice)[static_cast<size_t>(pos)] : pos)];
  }
  const Valor& atual(int pos) const {
    for (const auto& [p, v] : alterados)
      if (p == pos) return v;
    if (!carregada(pos)) coluna_nao_carregada(pos);
    return gravado(pos);
  }
  // Passa a conhecer o valor gravado da coluna (uma coluna não trazida passa a carregada).
  void gravar(int pos, Valor v);
  // Passa os alterados para os carregados (depois de gravar).
  void consolidar() {
    for (auto& [p, v] : alterados) gravar(p, std::move(v));
    alterados.clear();
  }
  [[noreturn]] void coluna_nao_carregada(int pos) const;
};

// Liga um valor ao parâmetro `indice` (1 em diante). Decimal vai como número: inteiro quando
// não tem fração, senão o double mais próximo do texto exato (o mesmo que a afinidade NUMERIC
// faria com o texto), para que comparações em SQL livre também vejam um número.
void ligar(sqlite3_stmt* st, int indice, const Valor& v);
// Lê a coluna `i` do resultado como o tipo declarado no catálogo.
Valor ler_coluna(sqlite3_stmt* st, int i, const modelos::Coluna& c, const modelos::Tabela& t);
// Lê a coluna `i` pela classe de armazenamento (SQL livre).
Valor ler_livre(sqlite3_stmt* st, int i);

}  // namespace quelta::database::detail
