// Regras entre campos das entradas que as têm, sobre linhas em memória com as colunas que cada
// regra lê (as tabelas reais chegam com as suas entradas).
#include <gtest/gtest.h>

#include <functional>

#include "core/database/registro.hpp"
#include "core/models/catalogo.hpp"
#include "core/services/cadastros/cadastro_regras.hpp"

using namespace quelta;
using namespace quelta::cadastro;
namespace m = quelta::modelos;

namespace {

// Runs the cross-field rules on records built in memory, with no database session. The tables
// declared here supply the columns that the rules read, and mensagem fills a record, calls the
// rule and turns its outcome into text. A refusal arrives as CadastroInvalidoError and becomes its
// message, while acceptance becomes an empty string, so refusals and acceptances can share one
// table of cases.
const m::Tabela PROMOCOES = m::entidade(
    "promocoes_teste",
    {m::texto("tipo", 20), m::instante("inicio_em"), m::instante("fim_em"), m::inteiro("quantidade_leva"),
     m::inteiro("quantidade_paga"), m::decimal("desconto_percentual", 7, 4), m::decimal("desconto_valor", 18, 2),
     m::inteiro("produto_condicao_id"), m::inteiro("produto_beneficio_id"), m::decimal("valor_por_ponto", 18, 2),
     m::inteiro("pontos_concedidos")});
const m::Tabela CONTRATOS = m::entidade(
    "contratos_teste", {m::instante("data_inicio"), m::instante("data_fim"), m::booleano("automacao_ativa"),
                        m::inteiro("servico_id")});
const m::Tabela BENS = m::entidade(
    "bens_teste", {m::decimal("valor_icms_credito", 18, 2), m::booleano("encerrado"), m::instante("data_encerramento")});

using Valores = std::vector<std::pair<const char*, Valor>>;

// Sets just the columns listed in vals, so a case can leave a column out to test it as not
// informed. The rule's second argument is 0 throughout. An exception of another type isn't caught
// and fails the test.
std::string mensagem(const m::Tabela& t, const std::function<void(const Registro&, int64_t)>& regra,
                     const Valores& vals) {
  Registro r = Registro::criar(t);
  for (const auto& [c, v] : vals) r.definir(c, v);
  try {
    regra(r, 0);
  } catch (const CadastroInvalidoError& e) {
    return e.what();
  }
  return "";
}

Valor txt(const char* s) { return Valor(std::string(s)); }
Valor em(const char* iso) { return Valor(Instante::de_iso(iso)); }
Valor num(int64_t i) { return Valor(i); }
// Starts from text so that the decimal is exact and doesn't pass through binary floating point.
Valor dec(const char* d) { return Valor(Decimal::de_texto(d)); }

}  // namespace

TEST(RegrasEntreCampos, Promocoes) {
  // Each case fills what its type needs except for the point under test. The first one has a valid
  // discount of 1, so the refusal can come only from the dates, 31 January being before 1
  // February. For LevePagueMenos, 3 and 2 pass, 3 and 3 fail because nothing would be free, and 3
  // and 0 count as a missing quantity.
  struct {
    Valores v;
    const char* msg;
  } casos[] = {
      {{{"tipo", txt("DescontoProduto")}, {"inicio_em", em("2026-02-01")}, {"fim_em", em("2026-01-31")},
        {"desconto_valor", dec("1")}},
       "O fim da vigência não pode ser anterior ao início."},
      {{{"tipo", txt("LevePagueMenos")}, {"quantidade_leva", num(3)}}, "Informe as quantidades de 'Leve' e 'Pague'."},
      {{{"tipo", txt("LevePagueMenos")}, {"quantidade_leva", num(3)}, {"quantidade_paga", num(0)}},
       "Informe as quantidades de 'Leve' e 'Pague'."},
      {{{"tipo", txt("LevePagueMenos")}, {"quantidade_leva", num(3)}, {"quantidade_paga", num(3)}},
       "A quantidade paga deve ser menor que a levada."},
      {{{"tipo", txt("LevePagueMenos")}, {"quantidade_leva", num(3)}, {"quantidade_paga", num(2)}}, ""},
      {{{"tipo", txt("DescontoProduto")}, {"desconto_percentual", dec("0")}},
       "Informe o desconto em percentual ou em reais."},
      {{{"tipo", txt("DescontoProduto")}, {"desconto_percentual", dec("5")}}, ""},
      {{{"tipo", txt("DescontoCruzado")}, {"produto_condicao_id", num(1)}},
       "Informe o produto de condição e o beneficiado."},
      {{{"tipo", txt("DescontoCruzado")}, {"produto_condicao_id", num(1)}, {"produto_beneficio_id", num(2)}}, ""},
      {{{"tipo", txt("Fidelidade")}, {"valor_por_ponto", dec("0")}, {"pontos_concedidos", num(0)}},
       "Informe o valor por ponto ou os pontos concedidos."},
      {{{"tipo", txt("Fidelidade")}, {"pontos_concedidos", num(10)}}, ""},
      // Abaixo de um (ou de zero, no dinheiro) conta como não informado: -3 < -2 não é "leve 2 pague 3".
      {{{"tipo", txt("LevePagueMenos")}, {"quantidade_leva", num(-2)}, {"quantidade_paga", num(-3)}},
       "Informe as quantidades de 'Leve' e 'Pague'."},
      {{{"tipo", txt("DescontoProduto")}, {"desconto_valor", dec("-10")}},
       "Informe o desconto em percentual ou em reais."},
      {{{"tipo", txt("Fidelidade")}, {"pontos_concedidos", num(-5)}},
       "Informe o valor por ponto ou os pontos concedidos."},
  };
  // An empty msg means that the rule must accept the record.
  for (const auto& c : casos) EXPECT_EQ(mensagem(PROMOCOES, regras::validar_promocoes, c.v), c.msg);
}

TEST(RegrasEntreCampos, ContratosEBens) {
  // The end falls one day before the start, 28 February against 1 March.
  EXPECT_EQ(mensagem(CONTRATOS, regras::validar_contratos,
                     {{"data_inicio", em("2026-03-01")}, {"data_fim", em("2026-02-28")}}),
            "A data de fim não pode ser anterior à de início.");
  // Sem início, o fim é comparado com o instante da criação, que é o que será gravado.
  EXPECT_EQ(mensagem(CONTRATOS, regras::validar_contratos, {{"data_fim", em("2000-01-01")}}),
            "A data de fim não pode ser anterior à de início.");
  // A year this distant keeps the result independent of the day on which the test runs.
  EXPECT_EQ(mensagem(CONTRATOS, regras::validar_contratos, {{"data_fim", em("2999-01-01")}}), "");
  EXPECT_EQ(mensagem(CONTRATOS, regras::validar_contratos, {{"automacao_ativa", Valor(true)}}),
            "Automação exige um serviço de NFS-e.");
  // Any service id will do here: the rule receives no session with which to look up 4.
  EXPECT_EQ(mensagem(CONTRATOS, regras::validar_contratos, {{"automacao_ativa", Valor(true)}, {"servico_id", num(4)}}), "");
  // Zero is refused even though the column is filled in.
  EXPECT_EQ(mensagem(BENS, regras::validar_bens_imobilizados, {{"valor_icms_credito", dec("0")}}),
            "O ICMS a creditar deve ser maior que zero.");
  // The credit of 10 is valid, so the check gets as far as the closing date; the next case adds
  // that date and passes.
  EXPECT_EQ(mensagem(BENS, regras::validar_bens_imobilizados,
                     {{"valor_icms_credito", dec("10")}, {"encerrado", Valor(true)}}),
            "Informe a data do encerramento.");
  EXPECT_EQ(mensagem(BENS, regras::validar_bens_imobilizados,
                     {{"valor_icms_credito", dec("10")}, {"encerrado", Valor(true)}, {"data_encerramento", em("2026-01-01")}}),
            "");
}
