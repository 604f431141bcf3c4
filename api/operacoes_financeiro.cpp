// Operações do financeiro: parcelas (lista, baixa, estorno, histórico, renegociação, criação de
// título parcelado e a prévia da divisão), conciliação, saldos, fluxo de caixa e sugestão de
// encargos. Textos vazios chegam ao serviço como ausentes.
#include "api/areas.hpp"
#include "core/comum/texto.hpp"
#include "core/database/database.hpp"
#include "core/services/financeiro/financeiro_service.hpp"

namespace quelta::api {

namespace {

namespace fs = financeiro_service;
using database::Sessao;

// Shared by every operation below except esquema_financeiro, which declares no errors. The
// argument error is needed beside the service's own because acao_parcelas throws it.
std::vector<TipoErro> erros_financeiro() { return {erro<FinanceiroInvalidoError>(), erro<ArgumentoInvalidoError>()}; }

// Turns an empty text into nullopt, so the service sees one form of "not given" instead of having
// to tell "" from a missing filter.
std::optional<std::string> opcional_texto(const Chamada& c, const char* nome) {
  std::string t = c.args.texto(nome);
  if (t.empty()) return std::nullopt;
  return t;
}

// "parcelas:pagar" ou "parcelas:receber" pelo tipo; sem tipo a lista traz as duas espécies e a
// guarda pede primeiro a de pagar (a de receber é pedida no corpo, ver listar_parcelas). O tipo
// volta aos argumentos como o serviço o escreve ("Pagar", "Receber"), para que a guarda e o corpo
// leiam a mesma coisa; outro valor não nomeia espécie nenhuma e a guarda recusa a chamada.
RegraAcao acao_parcelas() {
  // Runs as the guard's key builder and also edits the arguments. With tipo "RECEBER", dobrado is
  // "receber", the argument is rewritten to "Receber" and the key returned is "parcelas:receber".
  // The body then reads the rewritten value, not what the page sent.
  auto montar = [](Argumentos& a) -> std::optional<std::string> {
    const std::optional<std::string> t = texto_aparado(a["tipo"]);
    if (!t || t->empty()) return "parcelas:pagar";
    const std::string dobrado = texto::minusculas(*t);
    // Refusing other values before the concatenation keeps the result to the two keys that nomes
    // lists. The comparison uses the lowered copy, while the message quotes the text as the caller
    // gave it.
    if (dobrado != "pagar" && dobrado != "receber") throw ArgumentoInvalidoError("Tipo de título inválido: " + *t + ".");
    a.definir("tipo", dobrado == "pagar" ? "Pagar" : "Receber");
    return "parcelas:" + dobrado;
  };
  // Must stay in step with montar: a new kind of title needs its key here as well as in the
  // comparison above.
  auto nomes = []() -> std::optional<std::vector<std::string>> {
    return std::vector<std::string>{"parcelas:pagar", "parcelas:receber"};
  };
  return {std::move(montar), std::move(nomes), "tipo"};
}

// Only the id of the record is used; status and balance come from a fresh historico_parcela. The
// session opened here is a second one, created while liquidar_parcela still holds its own, so the
// answer shows what liquidar left visible outside that session.
Json parcela_resposta(const database::Registro& p) {
  Sessao s = database::nova_sessao();
  Json h = fs::historico_parcela(s, p.id());
  return resposta_ok({{"status", h["status"]}, {"saldo", h["saldo"]}});
}

// O título gravado; a renegociação responde o total antes da contagem de parcelas.
Json titulo_resposta(const documento_service::DocumentoCompleto& d, bool total_primeiro = false) {
  Json r = resposta_ok({{"id", d.cabecalho.id()}, {"descricao", d.cabecalho.texto("descricao")}});
  // The size is cast to a signed 64-bit integer so the Json holds a plain signed number rather
  // than an unsigned one.
  const Json parcelas = static_cast<int64_t>(d.itens.size());
  const Json total = valor_json(d.cabecalho.valor("valor_total"));
  // The two assignments always write the same two keys; the flag only decides which is inserted
  // first. For 3 parcels totalling 300, false gives parcelas 3 and then valor_total 300, and true
  // gives valor_total 300 and then parcelas 3. Each key must keep its own value when these lines
  // change, because both conditions have to flip together.
  r[total_primeiro ? "valor_total" : "parcelas"] = total_primeiro ? total : parcelas;
  r[total_primeiro ? "parcelas" : "valor_total"] = total_primeiro ? parcelas : total;
  return r;
}

}  // namespace

// Each body opens its own session and lets it go when the call ends, so no state passes between
// operations. Only esquema_financeiro and gerar_parcelas open none.
void operacoes_financeiro(Operacoes& t) {
  t.registrar({
      .nome = "esquema_financeiro",
      .corpo = [](Chamada&) -> Json { return resposta_ok(fs::formularios_json()); },
  });
  t.registrar({
      .nome = "listar_parcelas",
      .parametros = {opcional("tipo", ""), opcional("situacao", "abertas"), opcional("inicio", ""), opcional("fim", ""),
                     opcional("pessoa_id", nullptr)},
      .acao = acao_parcelas(),
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        // Read after the guard has run, so a recognised type is already "Pagar" or "Receber" here.
        const auto tipo = opcional_texto(c, "tipo");
        // Sem tipo saem contas a pagar e a receber: quem só vê uma das espécies não lê a outra.
        // A tabela da guarda leva uma chave por operação; a segunda é exigida aqui.
        if (!tipo) exigir_acao(c.operador(), std::string("parcelas:receber"));
        // Opened only after the second permission check, so an operator refused there never causes
        // a session or a query.
        Sessao s = database::nova_sessao();
        return mesclar(fs::listar_parcelas(s, tipo, c.args.texto("situacao"), opcional_texto(c, "inicio"),
                                           opcional_texto(c, "fim"), c.args.inteiro_opcional("pessoa_id")));
      },
  });
  // Calculates the split without a session, so nothing is stored. Amount, quantity, first due date
  // and interval go as raw Json, leaving their conversion to the service. The due date skips
  // opcional_texto, so an omitted one arrives as "" and not as absent. A call with only
  // valor_total asks for 1 parcel, an interval of 30 and "Dinheiro".
  t.registrar({
      .nome = "gerar_parcelas",
      .parametros = {obrigatorio("valor_total"), opcional("quantidade", 1), opcional("primeiro_vencimento", ""),
                     opcional("intervalo_dias", 30), opcional("forma_pagamento", "Dinheiro")},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        return resposta_ok({{"parcelas", fs::gerar_parcelas(c.args["valor_total"], c.args["quantidade"],
                                                            c.args["primeiro_vencimento"], c.args["intervalo_dias"],
                                                            c.args.texto("forma_pagamento"))}});
      },
  });
  // The dados object is handed over unread, so its fields are the service's to check. The answer
  // uses the default order, with the count before the total.
  t.registrar({
      .nome = "criar_titulo_parcelado",
      .parametros = {obrigatorio("dados")},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return titulo_resposta(fs::criar_titulo_parcelado(s, c.args["dados"]));
      },
  });
  // liquidar finishes before parcela_resposta starts, since its result is the argument; the reply
  // therefore describes the parcel after the payment. Without dados the service receives an empty
  // object, not null.
  t.registrar({
      .nome = "liquidar_parcela",
      .parametros = {obrigatorio("parcela_id"), opcional("dados", Json::object())},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return parcela_resposta(fs::liquidar(s, c.args.inteiro("parcela_id"), c.args["dados"]));
      },
  });
  // Takes the id of the payment, not of the parcel. The status comes straight from the record the
  // service returns, with no second read and no balance, unlike liquidar_parcela.
  t.registrar({
      .nome = "estornar_liquidacao",
      .parametros = {obrigatorio("liquidacao_id")},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        auto p = fs::estornar_liquidacao(s, c.args.inteiro("liquidacao_id"));
        return resposta_ok({{"status", p.texto("status")}});
      },
  });
  // The same service call that parcela_resposta makes, but here the whole result goes to the page
  // instead of two fields.
  t.registrar({
      .nome = "historico_parcela",
      .parametros = {obrigatorio("parcela_id")},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(fs::historico_parcela(s, c.args.inteiro("parcela_id")));
      },
  });
  // The parcel ids are converted before the service runs, with their own message for a bad list.
  // The true passed at the end puts the total ahead of the parcel count.
  t.registrar({
      .nome = "renegociar",
      .parametros = {obrigatorio("parcela_ids"), opcional("dados", Json::object())},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return titulo_resposta(fs::renegociar(s, lista_de_ids(c.args["parcela_ids"], "Lista de parcelas inválida."), c.args["dados"]),
                               true);
      },
  });
  // Each filter is independent: a null account or an empty date reaches the service as absent.
  t.registrar({
      .nome = "lancamentos_conciliacao",
      .parametros = {opcional("conta_caixa_id", nullptr), opcional("inicio", ""), opcional("fim", ""),
                     opcional("somente_pendentes", false)},
      .acao = acao_fixa("conciliacao"),
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(fs::lancamentos_conciliacao(s, c.args.inteiro_opcional("conta_caixa_id"), opcional_texto(c, "inicio"),
                                                   opcional_texto(c, "fim"), quelta::detail::verdade(c.args["somente_pendentes"])));
      },
  });
  // One operation serves both directions: leaving conciliado out marks the entries, and sending
  // false passes the opposite flag for the same ids.
  t.registrar({
      .nome = "conciliar",
      .parametros = {obrigatorio("liquidacao_ids"), opcional("conciliado", true)},
      .acao = acao_fixa("conciliacao"),
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return resposta_ok({{"afetados", fs::conciliar(s, lista_de_ids(c.args["liquidacao_ids"], "Lista de lançamentos inválida."),
                                                      quelta::detail::verdade(c.args["conciliado"]))}});
      },
  });
  t.registrar({
      .nome = "saldos_contas",
      .erros = erros_financeiro(),
      .corpo = [](Chamada&) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(fs::saldos_contas(s));
      },
  });
  // Either end of the period may be missing on its own; the service receives nullopt for it and no
  // default date is filled in here.
  t.registrar({
      .nome = "fluxo_caixa",
      .parametros = {opcional("inicio", ""), opcional("fim", "")},
      .acao = acao_fixa("fluxo_caixa"),
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(fs::fluxo_caixa(s, opcional_texto(c, "inicio"), opcional_texto(c, "fim")));
      },
  });
  // An omitted payment date goes as nullopt, so the choice of a reference date stays with the
  // service.
  t.registrar({
      .nome = "sugerir_encargos",
      .parametros = {obrigatorio("parcela_id"), opcional("data_pagamento", "")},
      .erros = erros_financeiro(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(fs::sugerir_encargos(s, c.args.inteiro("parcela_id"), opcional_texto(c, "data_pagamento")));
      },
  });
}

}  // namespace quelta::api
