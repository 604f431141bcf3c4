// Operações da área dos serviços: a central de módulos (tipos de OS ligados e desligados), os
// campos e etapas de um tipo para o formulário da ordem, e a central de fidelidade.
#include <nlohmann/json.hpp>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/cadastros/campo.hpp"
#include "core/services/servicos/promocao_service.hpp"
#include "core/services/servicos/tipo_os_service.hpp"

namespace quelta::api {

namespace {

// Listing the types and switching them share this key, so whoever can open the module centre can
// also turn a type on or off.
const char* const MODULOS = "central_modulos";

// Turns a column that holds several values in one text into a JSON array, with the splitting rule
// left to separar. Starting from Json::array() makes a text with no pieces come out as [] and not
// null, so the page can always iterate over it.
Json lista(std::string_view texto) {
  Json l = Json::array();
  for (const std::string& s : tipo_os_service::separar(texto)) l.push_back(s);
  return l;
}

// Keeps a null column as JSON null, so the page can tell a value that was never filled in from an
// empty text.
Json opcional_texto(const database::Registro& r, std::string_view coluna) {
  auto t = r.texto_ou_nulo(coluna);
  return t ? Json(*t) : Json(nullptr);
}

}  // namespace

void operacoes_servicos(Operacoes& t) {
  t.registrar({
      .nome = "listar_tipos_os",
      .acao = acao_fixa(MODULOS),
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        Json tipos = Json::array();
        // Each row carries its ativo flag, which the page needs to draw the switch that
        // alternar_tipo_os changes.
        for (const auto& r : tipo_os_service::listar_tipos(s))
          tipos.push_back({{"id", r.id()},
                           {"nome", r.texto("nome")},
                           {"categoria", r.texto("categoria")},
                           {"cnae_sugerido", opcional_texto(r, "cnae_sugerido")},
                           {"ativo", r.booleano("ativo")},
                           {"descricao", opcional_texto(r, "descricao")},
                           {"documentos_fiscais", lista(r.texto("documentos_fiscais"))}});
        return resposta_ok({{"tipos", std::move(tipos)}});
      },
  });
  t.registrar({
      .nome = "alternar_tipo_os",
      .parametros = {obrigatorio("tipo_id"), obrigatorio("ativo")},
      .acao = acao_fixa(MODULOS),
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        auto r = tipo_os_service::alternar_ativo(s, c.args.inteiro("tipo_id"), quelta::detail::verdade(c.args["ativo"]));
        // An empty result means the type was not found. It has to be tested before r is
        // dereferenced below, and it becomes an ordinary error reply instead of an exception.
        if (!r) return resposta_erro("Tipo de OS não encontrado.");
        // Answers with the flag from the record the service returned, so the page shows the
        // resulting state and not an echo of its request.
        return resposta_ok({{"ativo", r->booleano("ativo")}});
      },
  });
  // Dados de referência do formulário da ordem: basta estar logado.
  t.registrar({
      .nome = "campos_tipo_os",
      .parametros = {obrigatorio("tipo_id")},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        const int64_t id = c.args.inteiro("tipo_id");
        Json etapas = Json::array();
        // An id with no matching type is not an error here: etapas simply stays [], and the fields
        // are still looked up by the same id.
        if (auto tipo = s.obter("tipos_ordem_servico", id)) etapas = lista(tipo->texto("etapas"));
        Json campos = Json::array();
        // opcoes is split into an array like etapas, while the two conditional columns stay null
        // when the field has no condition.
        for (const auto& f : tipo_os_service::campos_do_tipo(s, id))
          campos.push_back({{"nome", f.texto("nome")},
                            {"rotulo", f.texto("rotulo")},
                            {"tipo", f.texto("tipo_campo")},
                            {"opcoes", lista(f.texto("opcoes"))},
                            {"obrigatorio", f.booleano("obrigatorio")},
                            {"campo_condicional", opcional_texto(f, "campo_condicional")},
                            {"valor_condicional", opcional_texto(f, "valor_condicional")}});
        return resposta_ok({{"etapas", std::move(etapas)}, {"campos", std::move(campos)}});
      },
  });
  t.registrar({
      .nome = "resumo_fidelidade",
      .acao = acao_fixa("afiliados"),
      .corpo = [](Chamada&) -> Json {
        database::Sessao s = database::nova_sessao();
        // The service's object is the reply body itself, not nested under a key as in the other
        // operations of this area.
        return resposta_ok(promocao_service::resumo_fidelidade(s));
      },
  });
  // Uses a different key from resumo_fidelidade, so permission to see the summary does not by
  // itself allow zeroing points.
  t.registrar({
      .nome = "zerar_pontos",
      .parametros = {opcional("pessoa_id", nullptr)},
      .acao = acao_fixa("cadastro:promocoes"),
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        // A null pessoa_id is passed on as an empty optional, so the service, not this body,
        // decides the reach of a call without a person. afetados reports what it returns.
        return resposta_ok({{"afetados", promocao_service::zerar_pontos(s, c.args.inteiro_opcional("pessoa_id"))}});
      },
  });
}

}  // namespace quelta::api
