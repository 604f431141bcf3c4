// Operações de sistema: painel dos terminais, trilha de auditoria, resumo do computador, o
// histórico dos caixas para a gerência e o caixa em si (abrir, sangria, suprimento, resumo e
// fechamento) com o operador do login, como o PDV faz. Cada chamada abre a sua sessão na
// empresa ativa.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/sistema/caixa_service.hpp"
#include "core/services/sistema/sistema_service.hpp"

namespace quelta::api {

namespace {

using database::Sessao;

// Os caixas ficam sob a chave de ação do histórico de caixas: quem controla o caixa da empresa
// (ContasCaixa) controla também a sua abertura, sangria e fechamento por aqui.
const char* const ACAO_CAIXA = "historico_caixas";

std::vector<TipoErro> erros_caixa() {
  return {erro<CaixaInvalidoError>(), erro<ArgumentoInvalidoError>()};
}

// Valor digitado: texto como a página manda, ou número JSON pela sua escrita decimal.
std::string valor_digitado(const Argumentos& a, std::string_view nome) {
  const Json& v = a[nome];
  if (v.is_number()) return v.dump();
  return a.texto(nome);
}

Json movimento_json(const database::Registro& m) {
  return {{"id", m.id()},
          {"tipo", m.texto("tipo")},
          {"valor", m.decimal("valor").para_double()},
          {"descricao", m.texto_ou_nulo("descricao").value_or("")}};
}

}  // namespace

void operacoes_sistema(Operacoes& t) {
  t.registrar({
      .nome = "monitor",
      .acao = acao_fixa("monitor"),
      .corpo = [](Chamada&) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(sistema::monitor(s));
      },
  });
  // Os alertas internos aparecem no monitor: quem vê o monitor vê e resolve os alertas.
  t.registrar({
      .nome = "listar_alertas",
      .parametros = {opcional("incluir_resolvidos", false)},
      .acao = acao_fixa("monitor"),
      .erros = {erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        const Json& todos = c.args["incluir_resolvidos"];
        if (!todos.is_boolean()) throw ArgumentoInvalidoError("incluir_resolvidos: informe verdadeiro ou falso.");
        return resposta_ok({{"alertas", sistema::listar_alertas(s, todos.get<bool>())}});
      },
  });
  t.registrar({
      .nome = "resolver_alerta",
      .parametros = {obrigatorio("alerta_id")},
      .acao = acao_fixa("monitor"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        sistema::resolver_alerta(s, c.args.inteiro("alerta_id"));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "auditoria",
      .parametros = {opcional("inicio", ""), opcional("fim", ""), opcional("acao", "")},
      .acao = acao_fixa("auditoria"),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        Json acoes = Json::array();
        for (std::string_view a : sistema::ACOES_AUDITORIA) acoes.push_back(std::string(a));
        Json r = resposta_ok({{"acoes", acoes}});
        r.update(sistema::auditoria(s, c.args.texto("inicio"), c.args.texto("fim"), c.args.texto("acao")));
        return r;
      },
  });
  t.registrar({
      .nome = "resumo_computador",
      .livre = true,  // serve ao menu Ajuda, também antes do login; não toca em dados da empresa
      .corpo = [](Chamada&) -> Json { return mesclar(sistema::resumo_computador()); },
  });
  t.registrar({
      .nome = "historico_caixas",
      .parametros = {opcional("limite", 50)},
      .acao = acao_fixa(ACAO_CAIXA),
      .erros = erros_caixa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        return mesclar(caixa::historico_com_totais(s, c.args.inteiro_opcional("limite").value_or(0)));
      },
  });
  t.registrar({
      .nome = "abrir_caixa",
      .parametros = {opcional("valor_abertura", ""), opcional("terminal_id", nullptr)},
      .acao = acao_fixa(ACAO_CAIXA),
      .erros = erros_caixa(),
      .corpo = [](Chamada& c) -> Json {
        const database::Registro& op = *c.operador();
        Sessao s = database::nova_sessao();
        database::Registro caixa = caixa::abrir(s, valor_digitado(c.args, "valor_abertura"),
                                                op.texto("nome"),
                                                c.args.inteiro_opcional("terminal_id"), op.id());
        return resposta_ok({{"caixa", caixa::resumo(s, caixa, caixa::fechamento_cego(s))}});
      },
  });
  for (const char* nome : {"sangria_caixa", "suprimento_caixa"}) {
    const bool e_sangria = std::string_view(nome) == "sangria_caixa";
    t.registrar({
        .nome = nome,
        .parametros = {obrigatorio("caixa_id"), obrigatorio("valor"), opcional("motivo", "")},
        .acao = acao_fixa(ACAO_CAIXA),
        .erros = erros_caixa(),
        .corpo = [e_sangria](Chamada& c) -> Json {
          Sessao s = database::nova_sessao();
          const int64_t id = c.args.inteiro("caixa_id");
          const std::string valor = valor_digitado(c.args, "valor");
          const std::string motivo = c.args.texto("motivo");
          database::Registro m = e_sangria ? caixa::sangria(s, id, valor, motivo)
                                           : caixa::suprimento(s, id, valor, motivo);
          return resposta_ok({{"movimento", movimento_json(m)}});
        },
    });
  }
  t.registrar({
      .nome = "resumo_caixa",
      .parametros = {obrigatorio("caixa_id")},
      .acao = acao_fixa(ACAO_CAIXA),
      .erros = erros_caixa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        std::optional<database::Registro> cx = s.obter("caixa_sessoes", c.args.inteiro("caixa_id"));
        if (!cx) throw CaixaInvalidoError("Sessão de caixa não encontrada.");
        // Com o fechamento cego, o esperado de uma sessão aberta não aparece; depois de fechada,
        // a diferença já é pública.
        const bool cego = cx->texto("status") == "Aberta" && caixa::fechamento_cego(s);
        return mesclar(caixa::resumo(s, *cx, cego));
      },
  });
  t.registrar({
      .nome = "fechar_caixa",
      .parametros = {obrigatorio("caixa_id"), obrigatorio("valor_informado"),
                     opcional("tratamento", "Nenhum"), opcional("observacao", "")},
      .acao = acao_fixa(ACAO_CAIXA),
      .erros = erros_caixa(),
      .corpo = [](Chamada& c) -> Json {
        Sessao s = database::nova_sessao();
        std::string tratamento = c.args.texto("tratamento");
        if (tratamento.empty()) tratamento = "Nenhum";
        return mesclar(caixa::fechar(s, c.args.inteiro("caixa_id"),
                                     valor_digitado(c.args, "valor_informado"), tratamento,
                                     c.args.texto("observacao")));
      },
  });
}

}  // namespace quelta::api
