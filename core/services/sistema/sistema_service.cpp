// Heartbeat, painel dos terminais, trilha de auditoria, alertas e resumo do computador.
#include "core/services/sistema/sistema_service.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>

#include <nlohmann/json.hpp>

#include "core/comum/texto.hpp"
#include "core/database/sessao.hpp"
#include "core/services/sistema/caixa_service.hpp"
#include "plataforma/computador.hpp"

namespace quelta::sistema {

namespace {

// Shown wherever a text value is missing, so the page gets a visible mark instead of an empty
// cell.
constexpr const char* TRACO = "—";

// Rounds to two places while the value is still decimal and converts to double last, so binary
// rounding never enters the arithmetic, only the number handed to the JSON.
double dinheiro(const Decimal& d) { return d.quantizar(2).para_double(); }

Json texto_ou_traco(const std::optional<std::string>& t) {
  return t && !t->empty() ? Json(*t) : Json(TRACO);
}

// Meia-noite da data local corrente, em UTC: as "vendas do dia" são do dia de quem está na loja.
Instante inicio_do_dia_local(Instante agora) {
  // An instant counts microseconds and time_t counts seconds, hence the division here and the
  // multiplication on the way back.
  std::time_t t = static_cast<std::time_t>(agora.micros() / 1000000);
  std::tm local{};
  localtime_r(&t, &local);
  local.tm_hour = local.tm_min = local.tm_sec = 0;
  // localtime_r filled in the daylight saving flag for the current hour, but midnight may fall on
  // the other side of a clock change; -1 makes mktime work it out for midnight itself.
  local.tm_isdst = -1;
  // mktime reads the fields as local time and returns epoch seconds. At 15:20 in a UTC-3 zone the
  // result is 03:00 UTC of the same local day.
  return Instante(static_cast<int64_t>(std::mktime(&local)) * 1000000, true);
}

bool tabela_existe(Sessao& s, const char* nome) {
  return !s.consultar("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?",
                      {Valor(std::string(nome))})
              .linhas.empty();
}

// The raw query in heartbeat may hand back a total as decimal, integer or text, so each form is
// tried in turn. Null, or text that does not parse, falls through to the default Decimal and adds
// nothing to the sum.
Decimal decimal_de(const Valor& v) {
  if (auto* d = std::get_if<Decimal>(&v)) return *d;
  if (auto* i = std::get_if<int64_t>(&v)) return Decimal::de_inteiro(*i);
  if (auto* t = std::get_if<std::string>(&v))
    if (auto d = Decimal::tentar_texto(*t)) return *d;
  return Decimal();
}

// Shared by the reading and the writing side of the trail, so an action that cannot be recorded
// cannot be searched for either.
void exigir_acao(std::string_view acao) {
  if (std::find(std::begin(ACOES_AUDITORIA), std::end(ACOES_AUDITORIA), acao) ==
      std::end(ACOES_AUDITORIA))
    throw SistemaInvalidoError("Ação desconhecida: " + std::string(acao));
}

// Só a data civil, AAAA-MM-DD; um texto com hora não é aceito como dia.
Data ler_dia(std::string_view texto) {
  std::optional<Data> d = texto.size() == 10 ? Data::tentar_iso(texto) : std::nullopt;
  if (!d) throw SistemaInvalidoError("Data inválida (use AAAA-MM-DD).");
  return *d;
}

// Units of 2^30 bytes with one decimal place: 16000000000 bytes is 14.901, which becomes 149 after
// scaling and rounding, and then 14.9.
double gb(uint64_t bytes) {
  return std::round(static_cast<double>(bytes) / 1073741824.0 * 10.0) / 10.0;
}
double uma_casa(double v) { return std::round(v * 10.0) / 10.0; }

}  // namespace

void heartbeat(Sessao& s, int64_t terminal_id, std::string_view app_versao, Instante agora) {
  // The write is opened before the reads, so the snapshot is computed and stored in one
  // transaction. Both exits below have to close it: rollback for an unknown terminal, commit
  // otherwise.
  s.iniciar_escrita();
  std::optional<Registro> t = s.obter("terminais", terminal_id);
  if (!t) {
    s.rollback();
    return;
  }
  // Descending id order makes the most recently opened session win should the terminal have more
  // than one marked open.
  std::optional<Registro> caixa = s.consulta("caixa_sessoes")
                                      .onde("status", "=", std::string("Aberta"))
                                      .onde("terminal_id", "=", terminal_id)
                                      .ordenar("id", true)
                                      .primeiro();
  int64_t qtd = 0;
  Decimal total;
  // As vendas são do PDV; num banco sem a tabela ainda (empresa nova) o dia fica zerado.
  if (tabela_existe(s, "vendas")) {
    // A sale reaches its terminal only through its cash session, so the join decides ownership.
    // The session status is not filtered: sales from a session already closed today still count.
    // Totals are fetched row by row and added as Decimal, which avoids a floating-point SUM in
    // SQL.
    auto r = s.consultar(
        "SELECT v.total FROM vendas v JOIN caixa_sessoes c ON c.id = v.caixa_sessao_id "
        "WHERE c.terminal_id = ? AND v.data >= ? AND v.status <> 'Cancelada' AND v.tipo = 'Venda'",
        {Valor(terminal_id), Valor(inicio_do_dia_local(agora).armazenado())});
    for (const auto& linha : r.linhas) {
      ++qtd;
      total += decimal_de(linha.front());
    }
  }
  t->definir("ultimo_contato", agora);
  t->definir("caixa_aberto", caixa.has_value());
  // Null records that no cash session is open, which differs from an open one with a zero balance;
  // monitor shows both as 0.0 and tells them apart through caixa_aberto.
  t->definir("caixa_saldo", caixa ? Valor(caixa::saldo_dinheiro(s, *caixa)) : Valor(Nulo{}));
  t->definir("vendas_dia_qtd", qtd);
  t->definir("vendas_dia_total", total.quantizar(2));
  // An empty version means the caller did not give one, so the version stored earlier stays.
  if (!app_versao.empty()) t->definir("app_versao", std::string(app_versao));
  s.commit();
}

// Works only from the snapshot heartbeat left in each terminal row and recomputes no sale or
// balance, so the money figures date from that terminal's last contact.
Json monitor(Sessao& s, Instante agora) {
  Json linhas = Json::array();
  int64_t online = 0, offline = 0, caixas = 0;
  Decimal vendas;
  for (const Registro& t : s.consulta("terminais").ordenar("identificador").todos()) {
    std::optional<Instante> contato = t.instante("ultimo_contato");
    Json situacao, minutos = nullptr, ultimo = nullptr;
    // A terminal with no contact yet enters neither counter, so online plus offline can be less
    // than the number of rows; its minutes and last contact stay null.
    if (!contato) {
      situacao = "Nunca conectou";
    } else {
      // Um relógio de terminal adiantado daria tempo negativo: conta como contato agora.
      const int64_t decorrido = std::max<int64_t>(0, agora.micros() - contato->micros());
      // Minutes are truncated, so 299 seconds shows 4. The online test uses the full microseconds
      // and includes the limit: exactly 300 seconds is still online, one microsecond more is
      // offline.
      minutos = decorrido / (60 * 1000000LL);
      const bool on = decorrido <= LIMITE_ONLINE_SEGUNDOS * 1000000LL;
      situacao = on ? "Online" : "Offline";
      ++(on ? online : offline);
      ultimo = contato->com_zona(true).iso();
    }
    const bool aberto = t.booleano("caixa_aberto");
    if (aberto) ++caixas;
    vendas += t.decimal("vendas_dia_total");
    linhas.push_back({
        {"id", t.id()},
        {"identificador", t.texto("identificador")},
        {"nome", t.texto("nome")},
        {"tipo", t.texto("tipo")},
        {"situacao", situacao},
        {"minutos_sem_contato", minutos},
        {"ultimo_contato", ultimo},
        {"caixa_aberto", aberto},
        {"caixa_saldo", dinheiro(t.decimal_ou_nulo("caixa_saldo").value_or(Decimal()))},
        {"vendas_dia_qtd", t.inteiro("vendas_dia_qtd")},
        {"vendas_dia_total", dinheiro(t.decimal("vendas_dia_total"))},
        {"app_versao", texto_ou_traco(t.texto_ou_nulo("app_versao"))},
    });
  }
  return {{"terminais", linhas},  {"online", online},
          {"offline", offline},   {"caixas_abertos", caixas},
          {"vendas_dia", dinheiro(vendas)}};
}

Json auditoria(Sessao& s, std::string_view inicio, std::string_view fim, std::string_view acao,
               int64_t limite) {
  auto q = s.consulta("registros_auditoria");
  // Os limites do dia em UTC, na forma gravada: a comparação de texto é a ordem do tempo.
  if (!inicio.empty()) q.onde("data_hora", ">=", Instante::de_data(ler_dia(inicio)));
  // The end day is included whole: one day forward and one microsecond back turns 2026-12-31 into
  // 23:59:59.999999 of that day, which pairs with the <= comparison.
  if (!fim.empty())
    q.onde("data_hora", "<=", Instante::de_data(ler_dia(fim).mais_dias(1)).mais_micros(-1));
  if (!acao.empty()) {
    // An unknown action is refused, since an empty result would look like a trail with no such
    // events.
    exigir_acao(acao);
    q.onde("acao", "=", std::string(acao));
  }
  // Zero or a negative limit falls back to the default; a larger one is used as given.
  if (limite <= 0) limite = LIMITE_AUDITORIA;
  // Só as colunas mostradas: a trilha é larga e a página lê centenas de linhas de uma vez.
  std::vector<Registro> regs = q.colunas({"data_hora", "acao", "usuario_nome", "autorizado_por_nome",
                                          "terminal_id", "descricao", "documento", "valor"})
                                   .ordenar("data_hora", true)
                                   .ordenar("id", true)
                                   .limite(limite)
                                   .todos();

  // Resolves every terminal name in one query before the loop, instead of one query per row.
  std::map<int64_t, std::string> idents = identificadores_terminais(s, regs);

  Json linhas = Json::array();
  // The counts per action, like the total, cover only the rows returned. If 800 rows match under a
  // limit of 500, total is 500 and the counts add up to 500.
  Json por_acao = Json::object();
  for (const Registro& r : regs) {
    std::optional<std::string> terminal;
    // A row without a terminal, or whose terminal is no longer in the table, leaves this empty and
    // is shown as the dash.
    if (auto t = r.inteiro_ou_nulo("terminal_id"); t && idents.count(*t)) terminal = idents[*t];
    auto valor = r.decimal_ou_nulo("valor");
    const std::string tipo = r.texto("acao");
    linhas.push_back({
        {"data_hora", r.instante("data_hora")->com_zona(true).iso()},
        {"acao", tipo},
        {"usuario_nome", texto_ou_traco(r.texto_ou_nulo("usuario_nome"))},
        {"autorizado_por_nome", texto_ou_traco(r.texto_ou_nulo("autorizado_por_nome"))},
        {"terminal", texto_ou_traco(terminal)},
        {"documento", texto_ou_traco(r.texto_ou_nulo("documento"))},
        {"descricao", r.texto("descricao")},
        {"valor", valor ? Json(dinheiro(*valor)) : Json(nullptr)},
    });
    // value() supplies 0 the first time an action appears, so two rows of the same action take it
    // to 1 and then 2. It works only on a JSON object, which is why por_acao starts as one.
    por_acao[tipo] = por_acao.value(tipo, 0) + 1;
  }
  return {{"linhas", linhas}, {"total", static_cast<int64_t>(regs.size())}, {"por_acao", por_acao}};
}

// The rows given must have been loaded with terminal_id. Null ids are skipped, and repeated ones
// end in a single map entry. An id with no matching terminal is absent from the map, so callers
// must test before reading it.
std::map<int64_t, std::string> identificadores_terminais(Sessao& s, const std::vector<Registro>& linhas) {
  std::vector<Valor> ids;
  for (const Registro& r : linhas)
    if (auto t = r.inteiro_ou_nulo("terminal_id")) ids.emplace_back(*t);
  std::map<int64_t, std::string> idents;
  if (!ids.empty())
    for (const Registro& t : s.consulta("terminais").onde_em("id", ids).colunas({"identificador"}).todos())
      idents[t.id()] = t.texto("identificador");
  return idents;
}

Registro acrescentar_auditoria(Sessao& s, const NovaAuditoria& a) {
  // Checked before the record is created, so a refused action leaves no half-filled row in the
  // caller's session.
  exigir_acao(a.acao);
  Registro r = s.novo("registros_auditoria");
  r.definir("acao", a.acao);
  r.definir("descricao", a.descricao);
  // Takes the text and integer optionals alike; an absent value leaves its column unset.
  auto opcional = [&](const char* coluna, auto v) {
    if (v) r.definir(coluna, Valor(*v));
  };
  opcional("usuario_nome", a.usuario_nome);
  opcional("autorizado_por_nome", a.autorizado_por_nome);
  opcional("terminal_id", a.terminal_id);
  opcional("documento", a.documento);
  // Kept apart from the other optionals because money is rounded to two places before it is
  // stored.
  if (a.valor) r.definir("valor", a.valor->quantizar(2));
  return r;
}

Registro registrar_auditoria(Sessao& s, const NovaAuditoria& a) {
  Registro r = acrescentar_auditoria(s, a);
  // Commits the session, so whatever else the caller has pending in it goes along; use
  // acrescentar_auditoria to choose that moment yourself.
  s.commit();
  return r;
}

Registro registrar_alerta(Sessao& s, std::string_view chave, std::string_view titulo,
                          std::string_view mensagem, std::string_view origem,
                          std::string_view severidade) {
  // Opened before the lookup, so finding the unresolved alert and creating or updating it happen
  // in one transaction.
  s.iniciar_escrita();
  std::optional<Registro> a = s.consulta("alertas_sistema")
                                  .onde("chave", "=", std::string(chave))
                                  .onde("resolvido", "=", false)
                                  .ordenar("id", true)
                                  .primeiro();
  if (!a) {
    a = s.novo("alertas_sistema");
    a->definir("chave", std::string(chave));
  }
  // Set for new and existing alerts alike: a repeated warning refreshes the texts of its open row
  // instead of adding another. Once that row is resolved, the same key starts a new one.
  a->definir("titulo", std::string(titulo));
  a->definir("mensagem", std::string(mensagem));
  a->definir("origem", std::string(origem));
  a->definir("severidade", std::string(severidade));
  s.commit();
  return *a;
}

Json listar_alertas(Sessao& s, bool incluir_resolvidos) {
  auto q = s.consulta("alertas_sistema");
  if (!incluir_resolvidos) q.onde("resolvido", "=", false);
  Json r = Json::array();
  for (const Registro& a : q.ordenar("id", true).todos())
    r.push_back({{"id", a.id()},
                 {"severidade", a.texto("severidade")},
                 {"origem", a.texto("origem")},
                 {"chave", a.texto("chave")},
                 {"titulo", a.texto("titulo")},
                 {"mensagem", a.texto("mensagem")},
                 {"resolvido", a.booleano("resolvido")},
                 {"criado_em", a.instante("criado_em")->com_zona(true).iso()}});
  return r;
}

void resolver_alerta(Sessao& s, int64_t alerta_id) {
  s.iniciar_escrita();
  std::optional<Registro> a = s.obter("alertas_sistema", alerta_id);
  if (!a) {
    // Ends the write opened above before throwing, so the session is not left inside a
    // transaction.
    s.rollback();
    throw SistemaInvalidoError("Alerta não encontrado.");
  }
  a->definir("resolvido", true);
  a->definir("resolvido_em", agora_utc());
  s.commit();
}

Json resumo_computador() {
  namespace p = plataforma;
  std::string computador = p::nome_maquina();
  // Each source is tried only when the previous one came back empty, ending in the dash.
  if (computador.empty()) computador = p::nome_no();
  if (computador.empty()) computador = TRACO;
  // USERDOMAIN is a Windows variable; where it is missing or empty, the network field repeats the
  // computer name.
  std::optional<std::string> dominio = p::variavel_ambiente("USERDOMAIN");
  const std::string rede = dominio && !dominio->empty() ? *dominio : computador;
  std::string so = p::sistema_operacional();
  if (so.empty()) so = TRACO;

  const std::string unidade = p::unidade_sistema();
  Json disco = {{"unidade", unidade}, {"total_gb", 0.0}, {"usado_gb", 0.0}, {"livre_gb", 0.0},
                {"percentual_usado", 0.0}};
  // The sizes are unsigned, so a free figure above the total would wrap to a huge used value. In
  // that case, or when the query gives nothing, the zeros set above remain.
  if (auto e = p::espaco_disco(unidade); e && e->total >= e->livre) {
    const uint64_t usado = e->total - e->livre;
    disco["total_gb"] = gb(e->total);
    disco["usado_gb"] = gb(usado);
    disco["livre_gb"] = gb(e->livre);
    // A total of zero would divide by zero, so it reports 0.0. With 125 used out of 500, the
    // result is 25.0.
    disco["percentual_usado"] =
        e->total ? uma_casa(100.0 * static_cast<double>(usado) / static_cast<double>(e->total)) : 0.0;
  }
  Json memoria = {{"total_gb", 0.0}, {"usado_gb", 0.0}, {"livre_gb", 0.0}, {"percentual_usado", 0.0}};
  if (auto m = p::memoria(); m && m->total >= m->disponivel) {
    memoria["total_gb"] = gb(m->total);
    memoria["usado_gb"] = gb(m->total - m->disponivel);
    memoria["livre_gb"] = gb(m->disponivel);
    // The load comes from the platform and is not derived from the sizes above, so it may differ
    // slightly from used over total.
    memoria["percentual_usado"] = uma_casa(m->carga_percentual);
  }
  return {{"computador", computador}, {"rede", rede}, {"sistema_operacional", so},
          {"disco", disco}, {"memoria", memoria}};
}

}  // namespace quelta::sistema
