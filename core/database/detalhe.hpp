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

// Estado de uma linha. `carregados` tem um valor por coluna do catálogo (na ordem da tabela),
// como a linha está gravada; `alterados` guarda só as colunas cujo valor atual difere do
// gravado (par posição, valor), assim ler uma linha não copia nada e o flush já sabe o que mudou.
// Numa linha nova, `carregados` é todo nulo e `alterados` tem o que o código definiu.
// `sujos` aponta para a lista da sessão que acompanha a linha (nulo quando solta).
struct DadosRegistro {
  const modelos::Tabela* tabela = nullptr;
  std::vector<Valor> carregados;
  std::vector<std::pair<int, Valor>> alterados;
  int64_t id = 0;
  bool novo = true;
  bool marcado_sujo = false;
  bool a_excluir = false;  // na lista de exclusão da sessão que a acompanha
  std::vector<std::shared_ptr<DadosRegistro>>* sujos = nullptr;
  // Vazio quando a linha foi lida inteira; senão, verdadeiro nas colunas que a consulta não
  // trouxe (Consulta::colunas). Ler uma delas é erro do programa; dar-lhe valor é sempre mudança.
  std::vector<bool> fora;

  bool carregada(int pos) const { return fora.empty() || !fora[static_cast<size_t>(pos)]; }
  const Valor& atual(int pos) const {
    for (const auto& [p, v] : alterados)
      if (p == pos) return v;
    if (!carregada(pos)) coluna_nao_carregada(pos);
    return carregados[static_cast<size_t>(pos)];
  }
  // Passa os alterados para os carregados (depois de gravar).
  void consolidar() {
    for (auto& [p, v] : alterados) {
      carregados[static_cast<size_t>(p)] = std::move(v);
      if (!fora.empty()) fora[static_cast<size_t>(p)] = false;
    }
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
