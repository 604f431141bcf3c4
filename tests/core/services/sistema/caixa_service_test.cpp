// Sessões de caixa: a conta do dinheiro na gaveta pelos movimentos, as recusas de abertura,
// sangria e suprimento, as regras do fechamento (diferença, tratamento, auditoria, fechamento
// cego sem revelar o esperado), o histórico da gerência e um caixa por operador mesmo com duas
// conexões abrindo ao mesmo tempo.
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/database/sessao.hpp"
#include "core/services/sistema/caixa_service.hpp"
#include "core/services/sistema/sistema_service.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using cadastro_apoio::Banco;

namespace {

// A venda do PDV como o caixa a lê: número, total e forma (a tabela das vendas é do PDV).
const modelos::Tabela& tabela_venda() {
  // Built at the first call and kept until the program ends, so the returned reference stays valid
  // for every record created from it.
  static const modelos::Tabela t = modelos::entidade(
      "vendas", {modelos::inteiro("numero"), modelos::decimal("total", 18, 2),
                 modelos::texto("forma_pagamento", 40)});
  return t;
}
// The sale exists only in memory and is never saved here. Its total is parsed from text with a
// decimal point, keeping exact cents, while the amounts typed by an operator in these tests use a
// comma.
database::Registro venda(int64_t numero, const char* total, const char* forma) {
  auto v = database::Registro::criar(tabela_venda());
  v.definir("numero", numero);
  v.definir("total", Decimal::de_texto(total));
  v.definir("forma_pagamento", forma);
  return v;
}

// The tests share one known shift and a switch for the blind closing. Since the shift's drawer
// balance is fixed, each expected refusal, difference and audit text can be worked out from it by
// hand.
class Caixa : public Banco {
 protected:
  // Fundo 100, venda em dinheiro 50, no cartão 80, sangria 30: 120 na gaveta.
  database::Registro turno_padrao(database::Sessao& s) {
    // The spaces around the name are deliberate: the summary and the audit must show "Ana". The
    // card sale counts towards the total sold but not the drawer, so the cash is 100 + 50 - 30.
    auto c = caixa::abrir(s, "100,00", "  Ana  ", std::nullopt, 1);
    caixa::registrar_venda(s, c, venda(1, "50.00", "Dinheiro"));
    caixa::registrar_venda(s, c, venda(2, "80.00", "Cartao Credito"));
    s.commit();
    caixa::sangria(s, c.id(), "30");
    return c;
  }
  // Writes through a session of its own and commits, so sessions already open in a test see the
  // new setting. It reuses the first company if there is one and otherwise creates it with a name,
  // so repeated calls do not pile up rows.
  void definir_cego(bool cego) {
    auto s = empresa();
    auto e = s.consulta("empresas").primeiro();
    if (!e) {
      e = s.novo("empresas");
      e->definir("razao_social", "Loja");
    }
    e->definir("fechamento_cego", cego);
    s.commit();
  }
};

TEST_F(Caixa, DinheiroNaGavetaSaiDosMovimentosEResumoSeparaPorForma) {
  auto s = empresa();
  auto c = turno_padrao(s);
  EXPECT_EQ(caixa::saldo_dinheiro(s, c).texto(), "120.00");
  // One cent above the 120.00 in the drawer, the smallest amount that has to be refused.
  EXPECT_EQ(MENSAGEM_DE(caixa::sangria(s, c.id(), "120,01")),
            "Sangria maior que o dinheiro em caixa (120.00).");
  definir_cego(true);  // no cego, a recusa não revela o saldo
  EXPECT_EQ(MENSAGEM_DE(caixa::sangria(s, c.id(), "120,01")), "Sangria maior que o dinheiro em caixa.");
  definir_cego(false);
  // From 120.00, the supply adds 1000.50 and the cash refund takes 50.00, which gives 1070.50. The
  // card refund leaves the drawer alone.
  caixa::suprimento(s, c.id(), "1.000,50", "Troco extra");
  caixa::registrar_devolucao(s, c, venda(1, "50.00", "Dinheiro"));
  caixa::registrar_devolucao(s, c, venda(2, "80.00", "Cartao Credito"), "Desistiu");
  s.commit();
  EXPECT_EQ(caixa::saldo_dinheiro(s, c).texto(), "1070.50");

  Json r = caixa::resumo(s, c);
  EXPECT_EQ(r["operador"], "Ana");
  EXPECT_EQ(r["vendas"], 2);
  EXPECT_DOUBLE_EQ(r["total_vendas"].get<double>(), 130);
  EXPECT_DOUBLE_EQ(r["devolucoes"].get<double>(), 130);
  EXPECT_DOUBLE_EQ(r["total_liquido"].get<double>(), 0);
  EXPECT_DOUBLE_EQ(r["sangrias"].get<double>(), 30);
  EXPECT_DOUBLE_EQ(r["suprimentos"].get<double>(), 1000.5);
  // Each form is net of its refunds, 50 - 50 and 80 - 80, and remains in the summary at zero
  // instead of disappearing.
  EXPECT_EQ(r["por_forma"], Json({{"Cartao Credito", 0.0}, {"Dinheiro", 0.0}}));
  EXPECT_DOUBLE_EQ(r["saldo_dinheiro"].get<double>(), 1070.5);
  std::vector<std::string> desc;
  // Type and description are joined so that one comparison checks how many movements there are,
  // their order and their texts. A refund without a reason gets the standard sentence with the
  // sale number, and one with a reason shows it.
  for (const Json& m : r["movimentos"]) desc.push_back(m["tipo"].get<std::string>() + ":" + m["descricao"].get<std::string>());
  EXPECT_EQ(desc, (std::vector<std::string>{"Abertura:Fundo de troco", "Venda:Venda 1", "Venda:Venda 2",
                                             "Sangria:Retirada de numerário", "Suprimento:Troco extra",
                                             "Devolucao:Cancelamento da venda 1", "Devolucao:Desistiu"}));
  // With true as the third argument the summary leaves the balance out altogether, which lets it
  // be shown in a blind closing.
  EXPECT_FALSE(caixa::resumo(s, c, true).contains("saldo_dinheiro"));
}

TEST_F(Caixa, RecusasDeAberturaSangriaESuprimento) {
  auto s = empresa();
  // An empty amount counts as zero, not as an invalid number.
  auto zero = caixa::abrir(s, "", "Bia", std::nullopt, 2);
  EXPECT_TRUE(caixa::resumo(s, zero)["movimentos"].empty());  // fundo 0: nenhum movimento
  EXPECT_EQ(caixa::saldo_dinheiro(s, zero).texto(), "0");
  auto outro = caixa::abrir(s, "10", "Caio", std::nullopt, 3);  // outro operador pode abrir junto
  EXPECT_EQ(caixa::sessao_aberta(s, 3)->id(), outro.id());
  // Without an operator the search is not tied to anybody, and here it returns the session opened
  // last.
  EXPECT_EQ(caixa::sessao_aberta(s, std::nullopt)->id(), outro.id());

  // Each refusal is kept as a call and run by the loop below. Operator 2 is refused for having a
  // session of their own, while an opening without an operator is refused because a session is
  // already open. "1e999" must fail as a number instead of passing as a huge amount.
  const std::pair<std::function<void()>, const char*> casos[] = {
      {[&] { caixa::abrir(s, "5", "Bia", std::nullopt, 2); },
       "Você já tem um caixa aberto — feche-o antes de abrir outro."},
      {[&] { caixa::abrir(s, "5"); }, "Já existe um caixa aberto — feche-o antes de abrir outro."},
      {[&] { caixa::abrir(s, "-1", "Dan", std::nullopt, 4); }, "O valor de abertura não pode ser negativo."},
      {[&] { caixa::abrir(s, "dez", "Dan", std::nullopt, 4); }, "Valor de abertura: valor numérico inválido."},
      {[&] { caixa::sangria(s, outro.id(), "0"); }, "O valor da sangria deve ser maior que zero."},
      {[&] { caixa::sangria(s, outro.id(), "1e999"); }, "Valor da sangria: valor numérico inválido."},
      {[&] { caixa::suprimento(s, outro.id(), "-3"); }, "O valor do suprimento deve ser maior que zero."},
      {[&] { caixa::sangria(s, 999, "1"); }, "Sessão de caixa não encontrada."},
  };
  for (const auto& [f, msg] : casos) EXPECT_EQ(MENSAGEM_DE(f()), msg);
  // As recusas não deixaram nada gravado nem transação pendurada.
  EXPECT_EQ(s.consulta("caixa_sessoes").contar(), 2);
  // The single movement is Caio's fund of 10, since Bia's zero fund recorded none.
  EXPECT_EQ(s.consulta("movimentos_caixa").contar(), 1);
  EXPECT_FALSE(s.em_transacao());
}

TEST_F(Caixa, RegrasDoFechamento) {
  // An empty erro means that the closing must succeed, and only then do diferenca and auditoria
  // apply.
  struct Caso {
    const char* contado;
    const char* tratamento;
    bool cego;
    const char* erro;        // vazio: fecha
    const char* diferenca;   // depois de fechar
    const char* auditoria;   // texto esperado, ou vazio quando não audita
  };
  // The differences come from the 120.00 expected in the drawer: 118,00 gives -2.00 and 120,50
  // gives 0.50. A zero difference closes with or without a treatment and writes no audit. The
  // blind refusal says that there is a difference but not how much.
  const Caso casos[] = {
      {"118,00", "Nenhum", false, "Há diferença de -2.00 — escolha como tratá-la antes de fechar.", "", ""},
      {"118,00", "Nenhum", true, "Há diferença no valor contado — escolha como tratá-la antes de fechar.", "", ""},
      {"118,00", "DescontarOperador", false, "", "-2.00", "Caixa {id}: falta de 2.00 tratada como DescontarOperador"},
      {"120,50", "RecolherSobra", true, "", "0.50", "Caixa {id}: sobra de 0.50 tratada como RecolherSobra"},
      {"120", "Abonado", false, "", "0.00", ""},
      {"120", "Nenhum", false, "", "0.00", ""},
      {"-1", "Abonado", false, "O valor contado não pode ser negativo.", "", ""},
      {"120", "Perdoado", false, "Tratamento de diferença desconhecido: Perdoado", "", ""},
      {"abc", "Abonado", false, "Valor contado: valor numérico inválido.", "", ""},
  };
  for (const Caso& k : casos) {
    SCOPED_TRACE(std::string(k.contado) + " " + k.tratamento + (k.cego ? " cego" : ""));
    definir_cego(k.cego);
    auto s = empresa();
    auto c = turno_padrao(s);
    // Audit rows accumulate from one case to the next, so only the growth during this case is
    // checked: one row when a difference was treated, none otherwise.
    const int64_t auditorias = s.consulta("registros_auditoria").contar();
    const std::string erro = MENSAGEM_DE(caixa::fechar(s, c.id(), k.contado, k.tratamento, " conferido "));
    EXPECT_EQ(erro, k.erro);
    if (*k.erro) {
      EXPECT_EQ(s.obter("caixa_sessoes", c.id())->texto("status"), "Aberta");
      EXPECT_EQ(s.consulta("registros_auditoria").contar(), auditorias);
    } else {
      // Read again from the database, because the record in hand was loaded before the closing and
      // does not carry its result.
      auto f = *s.obter("caixa_sessoes", c.id());
      EXPECT_EQ(f.texto("status"), "Fechada");
      EXPECT_EQ(f.decimal("diferenca").texto(), k.diferenca);
      EXPECT_EQ(f.decimal("valor_fechamento_calculado").texto(), "120.00");
      EXPECT_EQ(f.texto("observacao"), "conferido");
      Json r = caixa::resumo(s, f);
      EXPECT_EQ(r["movimentos"].back()["descricao"], "Conferência de fechamento");
      EXPECT_EQ(r["tratamento_diferenca"], k.tratamento);
      auto a = s.consulta("registros_auditoria").ordenar("id", true).primeiro();
      if (*k.auditoria) {
        std::string texto = k.auditoria;
        // The session number is known only at run time. For session 3 the text becomes "Caixa 3:
        // falta de 2.00 tratada como DescontarOperador".
        texto.replace(texto.find("{id}"), 4, std::to_string(c.id()));
        ASSERT_EQ(s.consulta("registros_auditoria").contar(), auditorias + 1);
        EXPECT_EQ(a->texto("descricao"), texto);
        EXPECT_EQ(a->texto("acao"), "DiferencaCaixaTratada");
        EXPECT_EQ(a->texto("usuario_nome"), "Ana");
        EXPECT_EQ(a->texto("documento"), std::to_string(c.id()));
        // The audited amount has no sign: -2.00 is stored as 2.00, and only the words falta or
        // sobra tell the direction.
        EXPECT_EQ(a->decimal("valor"), Decimal::de_texto(k.diferenca).abs());
      } else {
        EXPECT_EQ(s.consulta("registros_auditoria").contar(), auditorias);
      }
      // Sessão fechada não reabre nem aceita mais nada; a devolução depois do fechamento é ignorada.
      EXPECT_EQ(MENSAGEM_DE(caixa::sangria(s, c.id(), "1")), "Esta sessão de caixa já está fechada.");
      EXPECT_EQ(MENSAGEM_DE(caixa::fechar(s, c.id(), "1", "Abonado")), "Esta sessão de caixa já está fechada.");
      // A refund on a closed session gives back an empty result instead of an error.
      EXPECT_FALSE(caixa::registrar_devolucao(s, f, venda(1, "50.00", "Dinheiro")).has_value());
    }
    // A refused case leaves operator 1 with an open session, and turno_padrao always opens for
    // operator 1, so without this the next case would fail at the opening.
    s.executar("UPDATE caixa_sessoes SET status = 'Fechada'");  // o próximo caso abre de novo
    s.commit();
  }
}

TEST_F(Caixa, HistoricoComTotaisIgnoraDiferencaZeroESessoesAbertas) {
  auto s = empresa();
  // A null contado leaves the session open. Each shift starts with 10, so the counts give 0, -2.50
  // and 3.00, and only the last two enter com_diferenca.
  struct Turno { int64_t operador; const char* contado; const char* tratamento; };
  const Turno turnos[] = {{1, "10", "Nenhum"}, {2, "7,50", "DescontarOperador"},
                          {3, "13", "RecolherSobra"}, {4, nullptr, nullptr}};
  for (const Turno& t : turnos) {
    auto c = caixa::abrir(s, "10", "Op" + std::to_string(t.operador), std::nullopt, t.operador);
    if (t.contado) caixa::fechar(s, c.id(), t.contado, t.tratamento);
  }
  // A zero or negative limit must still list the four sessions rather than none, while the limit
  // of 2 further down really cuts the list.
  for (int64_t limite : {0, -5, 50}) {
    Json h = caixa::historico_com_totais(s, limite);
    ASSERT_EQ(h["sessoes"].size(), 4u);
    // The first entry is operator 4's session, the last one opened. It is still open, so its
    // difference is null and not zero.
    EXPECT_EQ(h["sessoes"][0]["status"], "Aberta");
    EXPECT_TRUE(h["sessoes"][0]["diferenca"].is_null());
    EXPECT_EQ(h["sessoes"][0]["terminal"], "—");
    EXPECT_EQ(h["abertas"], 1);
    EXPECT_EQ(h["com_diferenca"], 2);
    EXPECT_DOUBLE_EQ(h["diferenca_total"].get<double>(), 0.5);  // -2.50 + 3.00
  }
  EXPECT_EQ(caixa::historico(s, 2).size(), 2u);
}

TEST_F(Caixa, DuasConexoesAbrindoJuntasDeixamUmCaixaSoParaOOperador) {
  constexpr int N = 4;
  // Several threads increment these counters, so they have to be atomic.
  std::atomic<int> abertos{0}, recusados{0};
  std::vector<std::thread> ts;
  for (int i = 0; i < N; ++i)
    ts.emplace_back([&] {
      // Each thread has its own session, so the rule of one open session per operator must hold
      // between connections and not just inside one.
      auto s = database::nova_sessao();
      // Only the business refusal is counted. Any other error, such as a locked database, would
      // escape the thread and end the program, so the losers must get the proper refusal.
      try {
        caixa::abrir(s, "10", "Ana", std::nullopt, 7);
        ++abertos;
      } catch (const CaixaInvalidoError&) {
        ++recusados;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(abertos, 1);
  EXPECT_EQ(recusados, N - 1);
  auto s = empresa();
  // Counted from a new session, so it reflects what was really committed and not just what the
  // threads reported.
  EXPECT_EQ(s.consulta("caixa_sessoes").onde("operador_id", "=", int64_t{7}).contar(), 1);
}

}  // namespace
