// Terminais e o que eles deixam no banco: a fronteira dos 5 minutos do painel (relógio dado), os
// filtros da trilha de auditoria, o heartbeat com e sem caixa aberto, os alertas por chave, o
// cadastro dos terminais e das operadoras e o resumo do computador.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/database/sessao.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/sistema/caixa_service.hpp"
#include "core/services/sistema/sistema_service.hpp"
#include "plataforma/computador.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

using namespace quelta;
using cadastro_apoio::Banco;

namespace {

class Sistema : public Banco {
 protected:
  // Registers the terminal through the ordinary form, then writes the contact time straight into
  // the table, since a heartbeat would use the current time. Without contato the column stays
  // null, which is how a terminal that never connected looks.
  int64_t terminal(const std::string& ident, std::optional<Instante> contato = std::nullopt) {
    auto s = empresa();
    auto r = cadastro::salvar(s, "terminais", Json{{"nome", "Caixa " + ident}, {"identificador", ident}});
    if (contato) {
      s.executar("UPDATE terminais SET ultimo_contato = ? WHERE id = ?",
                 {Valor(contato->armazenado()), Valor(r.registro.id())});
      s.commit();
    }
    return r.registro.id();
  }
};

// O relógio do painel, dado pelo teste.
Instante agora_fixo() { return Instante::de_iso("2026-12-21 12:00:00"); }

TEST_F(Sistema, MonitorSeparaOnlineDeOfflineNaFronteiraDosCincoMinutos) {
  struct Caso {
    const char* ident;
    std::optional<int64_t> segundos_atras;  // vazio: nunca conectou; negativo: relógio adiantado
    const char* situacao;
    std::optional<int64_t> minutos;
  };
  // The state is decided in seconds and the minutes are rounded down separately. With 300 and 301
  // seconds both rows show 5 minutes, but only the first is online. A negative age counts as 0
  // minutes.
  const Caso casos[] = {
      {"A1", 0, "Online", 0},
      {"A2", 59, "Online", 0},
      {"A3", 300, "Online", 5},        // exatamente 5 minutos ainda é online
      {"A4", 301, "Offline", 5},       // um segundo depois já não
      {"A5", 3 * 3600, "Offline", 180},
      {"A6", -120, "Online", 0},       // relógio do terminal adiantado: nunca minutos negativos
      {"A7", std::nullopt, "Nunca conectou", std::nullopt},
  };
  for (const Caso& c : casos)
    terminal(c.ident, c.segundos_atras ? std::optional(agora_fixo().mais_segundos(-double(*c.segundos_atras)))
                                       : std::nullopt);
  auto s = empresa();
  Json p = sistema::monitor(s, agora_fixo());
  ASSERT_EQ(p["terminais"].size(), std::size(casos));
  // The identifiers grow in the same order as the rows were created, so position i of the panel
  // must be case i.
  for (size_t i = 0; i < std::size(casos); ++i) {
    const Json& l = p["terminais"][i];
    SCOPED_TRACE(casos[i].ident);
    EXPECT_EQ(l["identificador"], casos[i].ident);
    EXPECT_EQ(l["situacao"], casos[i].situacao);
    // A missing contact has to reach the page as null in both fields; a zero would read as contact
    // made just now.
    if (casos[i].minutos) EXPECT_EQ(l["minutos_sem_contato"], *casos[i].minutos);
    else EXPECT_TRUE(l["minutos_sem_contato"].is_null() && l["ultimo_contato"].is_null());
    EXPECT_EQ(l["app_versao"], "—");
  }
  // O que nunca conectou não conta em nenhum dos dois totais.
  EXPECT_EQ(p["online"], 4);
  // A4 and A5 make up this total, while A1, A2, A3 and A6 make up the four online.
  EXPECT_EQ(p["offline"], 2);
  // The time leaves as ISO text with its UTC offset. The fraction is absent here because it is
  // zero; the audit test shows it when it is not.
  EXPECT_EQ(p["terminais"][0]["ultimo_contato"], "2026-12-21T12:00:00+00:00");
}

TEST_F(Sistema, HeartbeatGravaCaixaAbertoComOSaldoDosMovimentosESoAsVendasDoDia) {
  const int64_t t = terminal("pdv01");
  {
    auto s = empresa();
    sistema::heartbeat(s, t, "2.4.1");
    auto r = *s.obter("terminais", t);
    EXPECT_FALSE(r.booleano("caixa_aberto"));
    // With no open till the balance is null, not 0.00, so a closed till cannot be mistaken for an
    // empty one.
    EXPECT_TRUE(r.nulo("caixa_saldo"));
    EXPECT_EQ(r.texto("app_versao"), "2.4.1");
    sistema::heartbeat(s, 9999);  // terminal desconhecido: nada, sem erro
  }
  auto s = empresa();
  // The opening 100,00 and the suprimento of 25,50 give the expected 125.50. The counted sales are
  // inserted as 'Dinheiro' and still do not change that balance.
  auto cx = caixa::abrir(s, "100,00", "Ana", t, 1);
  caixa::suprimento(s, cx.id(), "25,50");
  // Vendas do PDV (a tabela é dele): hoje em dinheiro e cartão, uma cancelada, uma devolução e
  // uma de ontem; só as duas primeiras contam.
  s.executar(
      "CREATE TABLE IF NOT EXISTS vendas (id INTEGER PRIMARY KEY, uuid TEXT, numero INTEGER, data "
      "DATETIME, total NUMERIC(18,2), forma_pagamento TEXT, status TEXT, caixa_sessao_id INTEGER, "
      "tipo TEXT, criado_em DATETIME, alterado_em DATETIME)");
  const std::string agora = agora_utc().armazenado();
  // Goes back 2 * 86400 = 172800 seconds, two full days, so this sale falls outside the current
  // day at whatever hour the test runs.
  const std::string ontem = agora_utc().mais_segundos(-2 * 86400).armazenado();
  // data is a bare pointer into agora or ontem, so both strings must stay alive and unchanged
  // until the inserts are done.
  struct V { int n; const char* data; const char* total; const char* status; const char* tipo; };
  const V vendas[] = {{1, agora.c_str(), "10.25", "Finalizada", "Venda"},
                      {2, agora.c_str(), "5.10", "Finalizada", "Venda"},
                      {3, agora.c_str(), "99", "Cancelada", "Venda"},
                      {4, agora.c_str(), "7", "Finalizada", "Devolucao"},
                      {5, ontem.c_str(), "50", "Finalizada", "Venda"}};
  for (const V& v : vendas)
    s.executar("INSERT INTO vendas (uuid, numero, data, total, forma_pagamento, status, "
               "caixa_sessao_id, tipo, criado_em, alterado_em) VALUES (?, ?, ?, ?, 'Dinheiro', ?, ?, ?, ?, ?)",
               {Valor("u" + std::to_string(v.n)), Valor(int64_t{v.n}), Valor(std::string(v.data)),
                Valor(Decimal::de_texto(v.total)), Valor(std::string(v.status)), Valor(cx.id()),
                Valor(std::string(v.tipo)), Valor(agora), Valor(agora)});
  s.commit();
  sistema::heartbeat(s, t, "");
  // Reads the record again after the heartbeat; the r of the inner block belonged to another
  // session and showed the state before the till was opened.
  auto r = *s.obter("terminais", t);
  EXPECT_TRUE(r.booleano("caixa_aberto"));
  EXPECT_EQ(r.decimal("caixa_saldo").texto(), "125.50");
  EXPECT_EQ(r.inteiro("vendas_dia_qtd"), 2);
  // 10.25 + 5.10 = 15.35. The cancelled 99, the returned 7 and the older 50 would each give a
  // different sum, so the total tells which filter failed.
  EXPECT_EQ(r.decimal("vendas_dia_total").texto(), "15.35");
  EXPECT_EQ(r.texto("app_versao"), "2.4.1");  // versão vazia não apaga a anterior
  Json p = sistema::monitor(s);
  EXPECT_EQ(p["caixas_abertos"], 1);
  EXPECT_DOUBLE_EQ(p["vendas_dia"].get<double>(), 15.35);
  // The terminal record keeps exact decimals, compared as text above, while the panel delivers
  // plain JSON numbers.
  EXPECT_DOUBLE_EQ(p["terminais"][0]["caixa_saldo"].get<double>(), 125.5);
}

TEST_F(Sistema, AuditoriaFiltraPeloDiaUtcInteiroEPeloTipoDeAcao) {
  const int64_t t = terminal("pdv07");
  {
    auto s = empresa();
    struct L { const char* quando; const char* acao; const char* desc; };
    // The rows sit one microsecond either side of midnight UTC, so an end date compared as plain
    // midnight would lose "meio" and "fim", and a limit one step too wide would let "depois" in.
    const L linhas[] = {
        {"2026-11-30 23:59:59.999999", "CupomCancelado", "antes"},
        {"2026-12-01 00:00:00.000000", "DescontoAutorizado", "inicio"},
        {"2026-12-01 13:00:00.000000", "CupomCancelado", "meio"},
        {"2026-12-01 23:59:59.999999", "VendaDevolvida", "fim"},
        {"2026-12-02 00:00:00.000000", "CupomCancelado", "depois"},
    };
    for (const L& l : linhas) {
      // The entry is added first and its data_hora replaced before the single commit, because the
      // arguments given here carry no date.
      auto r = sistema::acrescentar_auditoria(
          s, {.acao = l.acao, .descricao = l.desc, .usuario_nome = "Ana", .terminal_id = t,
              .valor = Decimal::de_texto("1.5")});
      r.definir("data_hora", Instante::de_iso(l.quando));
    }
    s.commit();
  }
  struct Caso {
    const char* inicio;
    const char* fim;
    const char* acao;
    std::vector<std::string> esperado;  // descrições, do mais novo ao mais velho
  };
  // An empty text means no limit on that side. "VendaTrocada" is a known action without rows, so
  // it gives an empty list, unlike the unknown "Outra" below, which is an error.
  const Caso casos[] = {
      {"", "", "", {"depois", "fim", "meio", "inicio", "antes"}},
      {"2026-12-01", "2026-12-01", "", {"fim", "meio", "inicio"}},
      {"2026-12-01", "", "CupomCancelado", {"depois", "meio"}},
      {"", "2026-11-30", "", {"antes"}},
      {"2026-12-03", "", "", {}},
      {"", "", "VendaTrocada", {}},
  };
  auto s = empresa();
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::string(c.inicio) + "|" + c.fim + "|" + c.acao);
    Json r = sistema::auditoria(s, c.inicio, c.fim, c.acao);
    std::vector<std::string> obtido;
    for (const Json& l : r["linhas"]) obtido.push_back(l["descricao"]);
    EXPECT_EQ(obtido, c.esperado);
    EXPECT_EQ(r["total"], c.esperado.size());
  }
  Json dia = sistema::auditoria(s, "2026-12-01", "2026-12-01");
  // The counts follow the same filter as the rows: of the three CupomCancelado entries, only the
  // one at 13:00 falls on this day.
  EXPECT_EQ(dia["por_acao"], Json({{"VendaDevolvida", 1}, {"CupomCancelado", 1}, {"DescontoAutorizado", 1}}));
  const Json& l = dia["linhas"][0];
  EXPECT_EQ(l["data_hora"], "2026-12-01T23:59:59.999999+00:00");
  // Shows the identifier as the registration stored it, in capitals, and not the name "Caixa
  // pdv07".
  EXPECT_EQ(l["terminal"], "PDV07");
  EXPECT_EQ(l["autorizado_por_nome"], "—");
  EXPECT_EQ(l["documento"], "—");
  EXPECT_DOUBLE_EQ(l["valor"].get<double>(), 1.5);
  // The fifth argument limits the rows: five entries match here and two come back.
  EXPECT_EQ(sistema::auditoria(s, "", "", "", 2)["linhas"].size(), 2u);

  // Only a plain date in year-month-day order is accepted. An impossible month, another order and
  // a date followed by a time all get the same message.
  const std::pair<std::array<const char*, 3>, const char*> erros[] = {
      {{"2026-13-01", "", ""}, "Data inválida (use AAAA-MM-DD)."},
      {{"", "01/12/2026", ""}, "Data inválida (use AAAA-MM-DD)."},
      {{"2026-12-01T10:00", "", ""}, "Data inválida (use AAAA-MM-DD)."},
      {{"", "", "Outra"}, "Ação desconhecida: Outra"},
  };
  for (const auto& [a, msg] : erros) EXPECT_EQ(MENSAGEM_DE(sistema::auditoria(s, a[0], a[1], a[2])), msg);
  // Writing checks the action as well, so an entry that the filter could never ask for does not
  // get into the trail.
  EXPECT_EQ(MENSAGEM_DE(sistema::registrar_auditoria(s, {.acao = "Outra", .descricao = "x"})),
            "Ação desconhecida: Outra");
}

TEST_F(Sistema, AlertaRepetidoAtualizaOAbertoEDepoisDeResolvidoNasceOutro) {
  auto s = empresa();
  auto a = sistema::registrar_alerta(s, "backup", "Backup atrasado", "Há 3 dias");
  sistema::registrar_alerta(s, "outro", "Outro", "texto", "Fiscal", "Erro");
  auto b = sistema::registrar_alerta(s, "backup", "Backup muito atrasado", "Há 5 dias");
  // The same key while the alert is still open updates that row and keeps its id, so a check that
  // repeats does not pile up copies. The different key "outro" gets a row of its own.
  EXPECT_EQ(a.id(), b.id());
  Json lista = sistema::listar_alertas(s);
  ASSERT_EQ(lista.size(), 2u);
  EXPECT_EQ(lista[1]["titulo"], "Backup muito atrasado");
  EXPECT_EQ(lista[1]["origem"], "Sistema");
  EXPECT_EQ(lista[0]["severidade"], "Erro");

  sistema::resolver_alerta(s, a.id());
  EXPECT_EQ(sistema::listar_alertas(s).size(), 1u);
  auto c = sistema::registrar_alerta(s, "backup", "De novo", "Há 1 dia");
  // Once resolved, the old row is no longer reused: the same key opens a new alert and the
  // resolved one remains as history, listed when the second argument is true.
  EXPECT_NE(c.id(), a.id());
  Json todos = sistema::listar_alertas(s, true);
  ASSERT_EQ(todos.size(), 3u);
  EXPECT_EQ(todos[2]["resolvido"], true);
  EXPECT_EQ(MENSAGEM_DE(sistema::resolver_alerta(s, 999)), "Alerta não encontrado.");
}

TEST_F(Sistema, CadastroDoTerminalNormalizaOIdentificadorEDaOperadoraOMinimoParcelar) {
  auto s = empresa();
  auto t = cadastro::salvar(s, "terminais", Json{{"nome", "Frente"}, {"identificador", "  pdv01 "}});
  EXPECT_EQ(t.registro.texto("identificador"), "PDV01");
  EXPECT_EQ(t.registro.texto("modo_estoque"), "Bloquear");
  // The duplicate check works on the normalised identifier, so "pdv01" clashes with the stored
  // "PDV01", and the message shows the normalised form.
  EXPECT_EQ(MENSAGEM_DE(cadastro::salvar(s, "terminais", Json{{"nome", "Outro"}, {"identificador", "pdv01"}})),
            "Já existe terminal com o identificador PDV01.");
  auto o = cadastro::salvar(s, "operadoras_tef", Json{{"nome", "Loja"}, {"valor_minimo_parcelar", ""}});
  // A blank minimum becomes 100.00 instead of zero or an error.
  EXPECT_EQ(o.registro.decimal("valor_minimo_parcelar").texto(), "100.00");
  // Sending the id makes this an edit of the same record, so repeating the name "Loja" is no
  // conflict. The decimal comma in "250,00" is read as 250.00.
  auto o2 = cadastro::salvar(s, "operadoras_tef", Json{{"id", o.registro.id()}, {"nome", "Loja"},
                                                       {"valor_minimo_parcelar", "250,00"}});
  EXPECT_EQ(o2.registro.decimal("valor_minimo_parcelar").texto(), "250.00");
}

TEST_F(Sistema, FormaDePagamentoSoSeRestringeAPdvsQueExistemEEstaoMarcados) {
  const Json so_alguns = {{"nome", "Vale"}, {"escopo", "Selecionar"}, {"terminais", ""}};
  auto s = empresa();
  // With no terminal registered the message asks for one to be created first. Once one exists, the
  // same kind of failure asks the user to mark a terminal.
  EXPECT_EQ(MENSAGEM_DE(cadastro::salvar(s, "formas_pagamento", so_alguns)),
            "Cadastre um PDV antes de restringir a forma de pagamento a PDVs selecionados.");
  const int64_t t = terminal("pdv01");
  Json com = so_alguns;
  // 999 is no registered terminal, so it does not count as a marked one and the choice is treated
  // as empty.
  com["terminais"] = "999";
  EXPECT_EQ(MENSAGEM_DE(cadastro::salvar(s, "formas_pagamento", com)),
            "Marque ao menos um PDV ou escolha Todos os PDVs.");
  com["terminais"] = std::to_string(t);
  EXPECT_EQ(cadastro::salvar(s, "formas_pagamento", com).registro.texto("terminais"), std::to_string(t));
  // The two refused attempts left no row behind: only the accepted one is in the table.
  EXPECT_EQ(s.consulta("meios_pagamento").contar(), 1);
  // A página só oferece a escolha quando o cadastro dos terminais tem registros.
  Json esquema = cadastro::esquema_json(cadastro::obter_cadastro("formas_pagamento"));
  for (const Json& c : esquema["campos"])
    if (c["nome"] == "escopo") {
      EXPECT_EQ(c["opcoes"][1]["exige"], "terminais");
    }
}

TEST(ResumoComputador, LinhaDoWindowsPeloBuildEResumoDaMaquina) {
  struct Caso { const char* versao; const char* release; const char* linha; };
  // Windows 11 still reports version 10.0, so the build number decides: 19045 stays Windows 10 and
  // 22000 is already Windows 11. When the version does not parse, as in "6.1.x", the release gives
  // the name; when it is empty, the line is just that name.
  const Caso casos[] = {
      {"10.0.22631", "10", "Windows 11 Pro (build 10.0.22631)"},
      {"10.0.19045", "10", "Windows 10 Pro (build 10.0.19045)"},
      {"10.0.22000", "10", "Windows 11 Pro (build 10.0.22000)"},
      {"6.1.x", "7", "Windows 7 Pro (build 6.1.x)"},
      {"", "10", "Windows 10"},
  };
  for (const Caso& c : casos) EXPECT_EQ(plataforma::linha_windows(c.versao, c.release), c.linha);

  Json r = sistema::resumo_computador();
  EXPECT_NE(r["computador"], "—");
  EXPECT_EQ(r["disco"]["unidade"], "/");
  EXPECT_GT(r["disco"]["total_gb"].get<double>(), 0);
  EXPECT_GT(r["memoria"]["total_gb"].get<double>(), 0);
  // The margin of 0.11 allows for figures rounded separately: 3.1 used plus 4.8 free against a
  // total of 8.0 differs by 0.1 and still passes.
  EXPECT_NEAR(r["memoria"]["usado_gb"].get<double>() + r["memoria"]["livre_gb"].get<double>(),
              r["memoria"]["total_gb"].get<double>(), 0.11);
}

}  // namespace
