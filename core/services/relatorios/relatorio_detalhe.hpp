// Peças internas dos relatórios e do painel: os critérios comuns (venda contada, nota de saída
// válida, serviço prestado), os limites do período, a soma exata em SQL e a montagem do
// resultado. Só para as unidades de core/services/relatorios.
//
// Somas exatas: o valor decimal é gravado como número (REAL, às vezes inteiro ou texto), e somar
// REAL acumula erro de ponto flutuante. As somas saem do SQL em unidades inteiras da escala da
// coluna (centavos, milésimos): ROUND(x*100) linha a linha é um inteiro exato, e a soma de
// inteiros em ponto flutuante é exata enquanto fica abaixo de 2^53 (90 trilhões de reais em
// centavos); o CAST para inteiro é feito uma vez no total do grupo, não em cada linha (é o que
// mais pesa nas somas de milhões de itens). O Decimal volta com a escala certa. Uma linha lida
// fica a mesma coisa que o Registro leria (o valor gravado na escala da coluna).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/comum/decimal.hpp"
#include "core/comum/valor.hpp"
#include "core/database/sessao.hpp"
#include "core/services/relatorios/relatorio_service.hpp"

namespace quelta::relatorio_service::detail {

// A expressão SQL em centavos e em milésimos (quantidades), como inteiro.
std::string centavos(std::string_view expr);
std::string milesimos(std::string_view expr);
// SUM da expressão em centavos e em milésimos, como inteiro (nulo sem linhas).
std::string soma_centavos(std::string_view expr);
std::string soma_milesimos(std::string_view expr);
// O Decimal de um inteiro em centavos ou milésimos vindo do SQL (nulo vale 0).
Decimal de_centavos(const Valor& v);
Decimal de_milesimos(const Valor& v);
int64_t inteiro(const Valor& v);
std::string texto(const Valor& v);
// Texto que pode vir vazio: o traço "—".
std::string ou_traco(const Valor& v);
// Instante gravado ('AAAA-MM-DD HH:MM:SS[.ffffff]') na forma ISO da página; data fica como está.
std::string iso(const Valor& v);
// Dinheiro e percentual para a página: 2 casas HALF_UP, como número.
Json duas_casas(const Decimal& d);

// Limites de texto de um período para "coluna >= de AND coluna < ate": o dia de início e o dia
// seguinte ao fim. O instante gravado começa pela data, então toda linha do dia é >= 'AAAA-MM-DD'
// e < o dia seguinte, tenha ou não fração ('... 23:59:59' e '... 23:59:59.999999' iguais).
struct Limites {
  std::string de;
  std::string ate;
};
Limites limites(const Periodo& p);
// Do começo do dia em diante (sem limite de cima).
std::string desde(const Data& d);

// Critérios comuns, com os valores que ligam (nessa ordem). Venda do relatório: tipo "Venda" e
// não cancelada (venda cancelada não é receita). Nota de saída válida: nenhuma de Cancelada,
// Rejeitada, Denegada. Serviço: NFS-e da operação dada, não cancelada.
inline constexpr std::string_view VENDA_CONTADA = "v.tipo = ? AND v.status <> ?";
std::vector<Valor> venda_contada();
inline constexpr std::string_view NOTA_SAIDA_VALIDA = "n.status NOT IN (?, ?, ?)";
std::vector<Valor> nota_saida_valida();
inline constexpr std::string_view SERVICO_DA_OPERACAO = "f.operacao = ? AND f.status <> ?";
std::vector<Valor> servico_da_operacao(std::string_view operacao);
// Junta listas de parâmetros na ordem dada.
std::vector<Valor> juntar(std::initializer_list<std::vector<Valor>> partes);

// O resultado de um relatório enquanto é montado.
class Montagem {
 public:
  explicit Montagem(const Entrada& e);
  // Coluna: nome, rótulo e tipo ("texto", "inteiro", "data", "moeda", "decimal", "percentual").
  Montagem& coluna(std::string nome, std::string rotulo, std::string tipo = "texto");
  Json& nova_linha();
  void total(std::string rotulo, Json valor, std::string tipo);
  void total_moeda(std::string rotulo, const Decimal& d) { total(std::move(rotulo), duas_casas(d), "moeda"); }
  void total_inteiro(std::string rotulo, int64_t n) { total(std::move(rotulo), Json(n), "inteiro"); }
  Json resultado();

 private:
  Json r_;
};

// Um relatório do catálogo.
using Gerador = Json (*)(database::Sessao& s, const Entrada& e, const Periodo& p);
Json dre(database::Sessao& s, const Entrada& e, const Periodo& p);
Json estoque(database::Sessao& s, const Entrada& e, const Periodo& p);
Json faturamento(database::Sessao& s, const Entrada& e, const Periodo& p);
Json vendas(database::Sessao& s, const Entrada& e, const Periodo& p);
Json servicos(database::Sessao& s, const Entrada& e, const Periodo& p);
Json mov_estoque(database::Sessao& s, const Entrada& e, const Periodo& p);
Json curva_abc(database::Sessao& s, const Entrada& e, const Periodo& p);
Json doc_fiscais(database::Sessao& s, const Entrada& e, const Periodo& p);
Json nfse_iss(database::Sessao& s, const Entrada& e, const Periodo& p);

}  // namespace quelta::relatorio_service::detail
