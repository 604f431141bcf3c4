// Interno da persistência: o estado de uma linha e a conversão entre Valor e SQLite.
// Não incluir fora de core/database.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/comum/valor.hpp"
#include "core/models/catalogo.hpp"

struct sqlite3_stmt;

namespace quelta::database::detail {

// Valor de uma coluna como veio do SQLite, ainda sem virar Valor. Ler uma linha larga montando
// um Valor por coluna (Decimal na escala, instante, cópia de texto) custava mais que o próprio
// SELECT, e quase sempre o código lê ou muda poucas colunas; então a leitura guarda a forma
// crua e o Valor é montado na primeira vez que a coluna é lida ou comparada.
// A forma crua só é usada quando a conversão posterior não pode falhar: tudo o que pode ser
// valor gravado inválido é conferido (ou convertido de vez, `Pronto`) já na leitura, para que o
// erro saia na consulta, como sempre saiu.
struct Bruto {
  // Nulo vale zero: uma linha de Brutos zerados (vector::resize) já é toda nula.
  enum Tipo : uint8_t {
    Nulo = 0,
    Pronto,          // já convertido: o Valor está em DadosRegistro::blocos
    Inteiro,         // i
    Booleano,        // i (0 ou 1)
    DecimalInteiro,  // i, na escala `escala` (até 19: a conversão não estoura)
    DecimalReal,     // x, na escala `escala` (faixa em que a conversão não estoura)
    Texto,           // `tam` bytes de DadosRegistro::textos a partir de `ini`
    DataCopiada,     // a Data copiada em textos[ini]
    InstanteMicros,  // i = micros; `zona` diz se tinha deslocamento
  };
  Tipo tipo;
  int8_t escala;
  bool zona;
  uint32_t tam;
  union {
    int64_t i;
    double x;
    uint64_t ini;
  };
};
static_assert(std::is_trivial_v<Bruto>, "linhas de Brutos são zeradas em bloco");

// Estado de uma linha. `carregados` guarda os valores como estão gravados; `alterados` só as
// colunas cujo valor atual difere do gravado (par posição, valor), assim ler uma linha não copia
// nada e o flush já sabe o que mudou. Numa linha nova, `carregados` é todo nulo e `alterados`
// tem o que o código definiu.
// Linha lida do banco: `brutos` tem a forma crua de cada coluna lida (e `textos` os bytes dos
// textos) e `carregados` fica vazio; o Valor de um lugar convertido (`Pronto`) mora em
// blocos[lugar / 8][lugar % 8]. Os blocos de 8 nascem na primeira conversão de um lugar deles e
// nunca mudam de endereço (as referências devolvidas valem enquanto a linha existir), e mudar
// uma coluna não cria os 64 Valores da linha. Com `brutos` vazio, `carregados` vale por si.
// `indice` nulo: um lugar por coluna do catálogo, na ordem da tabela. Não nulo
// (leitura de só algumas colunas, Consulta::colunas): indice[posição] é o lugar da coluna,
// ou -1 para coluna que a leitura não trouxe; o mesmo índice é partilhado pelas linhas da
// consulta, e a linha fica com só as colunas lidas. Ler uma coluna não trazida é erro do
// programa; dar-lhe valor é sempre mudança.
// `sujos` aponta para a lista da sessão que acompanha a linha (nulo quando solta).
// A conversão preguiçosa muda a linha numa leitura: como mudar, ler a mesma linha de duas
// threads ao mesmo tempo não é seguro.
struct DadosRegistro {
  static constexpr size_t BLOCO = 8;

  const modelos::Tabela* tabela = nullptr;
  std::vector<Valor> carregados;
  mutable std::vector<Bruto> brutos;
  std::string textos;
  mutable std::vector<std::unique_ptr<Valor[]>> blocos;
  std::shared_ptr<const std::vector<int>> indice;
  std::vector<std::pair<int, Valor>> alterados;
  int64_t id = 0;
  bool novo = true;
  bool marcado_sujo = false;
  bool a_excluir = false;  // na lista de exclusão da sessão que a acompanha
  std::vector<std::shared_ptr<DadosRegistro>>* sujos = nullptr;

  bool carregada(int pos) const { return !indice || (*indice)[static_cast<size_t>(pos)] >= 0; }
  size_t lugar(int pos) const {
    return static_cast<size_t>(indice ? (*indice)[static_cast<size_t>(pos)] : pos);
  }
  // Valor gravado de uma coluna carregada.
  const Valor& gravado(int pos) const {
    const size_t l = lugar(pos);
    if (brutos.empty()) return carregados[l];
    if (brutos[l].tipo != Bruto::Pronto) converter(l);
    return blocos[l / BLOCO][l % BLOCO];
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
  // Monta o Valor do lugar `l` a partir da forma crua.
  void converter(size_t l) const;
  // Linha crua: a célula do lugar `l` nos blocos (criando o bloco).
  Valor& celula(size_t l) const;
  // Converte todas as colunas ainda cruas e larga a forma crua.
  void converter_todas();
  [[noreturn]] void coluna_nao_carregada(int pos) const;
};

// Liga um valor ao parâmetro `indice` (1 em diante). Decimal vai como número: inteiro quando
// não tem fração, senão o double mais próximo do texto exato (o mesmo que a afinidade NUMERIC
// faria com o texto), para que comparações em SQL livre também vejam um número.
void ligar(sqlite3_stmt* st, int indice, const Valor& v);
// Lê a coluna `i` do resultado como o tipo declarado no catálogo.
Valor ler_coluna(sqlite3_stmt* st, int i, const modelos::Coluna& c, const modelos::Tabela& t);
// Lê a linha atual do resultado para `d` na forma crua: a coluna `k` do resultado é a coluna
// posicoes[k] da tabela (posicoes nulo: a coluna k). Um valor gravado inválido lança aqui, como
// ler_coluna. `textos` é área de trabalho reaproveitada entre as linhas.
void ler_linha(sqlite3_stmt* st, const modelos::Tabela& t, const int* posicoes, size_t n,
               DadosRegistro& d, std::string& textos);
// Lê a coluna `i` pela classe de armazenamento (SQL livre).
Valor ler_livre(sqlite3_stmt* st, int i);

}  // namespace quelta::database::detail
