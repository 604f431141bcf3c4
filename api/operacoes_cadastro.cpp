// Operações dos cadastros declarativos: esquema, lista, leitura, gravação, ativo/inativo,
// exclusão e as escolhas dos campos de referência. O cadastro de usuários vive no banco da
// instalação; o grupo de cada usuário vive no vínculo da empresa ativa e é lido e gravado aqui.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/cadastros/cadastro_service.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace quelta::api {

namespace {

namespace us = usuario_service;
using cadastro::Banco;
using cadastro::Cadastro;
using database::Sessao;

const char* const CAMPO_GRUPO = "grupo_permissao_id";

Sessao sessao_do(const Cadastro& c) {
  return c.banco == Banco::instalacao ? database::nova_sessao_global() : database::nova_sessao();
}

// O cadastro que o argumento "chave" nomeia (desconhecido falha como obter_cadastro).
const Cadastro& cadastro_pedido(const Chamada& c) {
  return cadastro::obter_cadastro(c.args.texto("chave"));
}

// O cadastro tem o grupo de permissão virtual (usuários): o valor vem do vínculo na empresa ativa.
bool tem_grupo_virtual(const Cadastro& c) {
  const Campo* f = c.campo(CAMPO_GRUPO);
  return f && f->virtual_;
}

// Preenche grupo_permissao_id de cada usuário com o grupo dele na empresa ativa (null quando
// acesso total ou sem acesso configurado).
void preencher_grupos(const Cadastro& c, std::vector<Json*> mapas) {
  if (!tem_grupo_virtual(c) || mapas.empty()) return;
  Sessao e = database::nova_sessao();
  for (Json* m : mapas) {
    us::GrupoResolvido g = us::grupo_do_usuario(e, (*m)["id"].get<int64_t>());
    (*m)[CAMPO_GRUPO] = g.grupo() ? Json(g.grupo()->id()) : Json(nullptr);
  }
}

Json mapa_registro(const Cadastro& c, const cadastro::RegistroCompleto& rc) {
  Json m = cadastro::registro_json(c, rc);
  preencher_grupos(c, {&m});
  return m;
}

// "cadastro:" + a chave como o catálogo a escreve; chave desconhecida é recusada pela guarda.
RegraAcao acao_cadastro() {
  return acao_com_argumento("cadastro:", "chave",
                            chaves_de_catalogo([](std::string_view k) { return cadastro::obter_cadastro(k).chave; },
                                               [] {
                                                 std::vector<std::string> r;
                                                 for (const Cadastro& c : cadastro::cadastros()) r.push_back(c.chave);
                                                 return r;
                                               }));
}

bool verdade(const Json& v) { return quelta::detail::verdade(v); }

std::vector<TipoErro> erros_cadastro() {
  return {erro<CadastroInvalidoError>(), erro<ArgumentoInvalidoError>(), erro<us::AcessoProtegidoError>()};
}

// O cadastro dos usuários da instalação: excluir, desativar ou mudar o grupo de alguém passa antes
// pela regra que impede a instalação de ficar sem quem gerencie usuários.
bool eh_usuarios(const Cadastro& c) { return c.banco == Banco::instalacao && c.modelo == "usuarios"; }

void conferir_mudanca(const Chamada& c, int64_t usuario_id, const us::MudancaDeAcesso& m) {
  Sessao g = database::nova_sessao_global();
  Sessao e = database::nova_sessao();
  us::recusar_perda_de_gestao(g, e, c.autenticado()->id, usuario_id, m);
}

}  // namespace

void operacoes_cadastro(Operacoes& t) {
  t.registrar({
      .nome = "esquema_cadastro",
      .parametros = {obrigatorio("chave")},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        return resposta_ok(cadastro::esquema_json(cadastro_pedido(c)));
      },
  });
  // As grades filhas (itens do contrato ...) descritas para a página, que não guarda cópia delas.
  t.registrar({
      .nome = "esquema_filhos",
      .parametros = {obrigatorio("chave")},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        return resposta_ok({{"filhos", cadastro::esquema_filhos_json(cadastro_pedido(c))}});
      },
  });
  t.registrar({
      .nome = "listar_cadastro",
      .parametros = {obrigatorio("chave"), opcional("filtro", ""), opcional("incluir_inativos", true)},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        const Cadastro& cad = cadastro_pedido(c);
        Json registros = Json::array();
        {
          Sessao s = sessao_do(cad);
          for (const auto& rc : cadastro::listar(s, cad, c.args.texto("filtro"), verdade(c.args["incluir_inativos"])))
            registros.push_back(cadastro::registro_json(cad, rc));
        }
        std::vector<Json*> mapas;
        for (Json& m : registros) mapas.push_back(&m);
        preencher_grupos(cad, mapas);
        return resposta_ok({{"registros", std::move(registros)}});
      },
  });
  t.registrar({
      .nome = "obter_registro",
      .parametros = {obrigatorio("chave"), obrigatorio("registro_id")},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        const Cadastro& cad = cadastro_pedido(c);
        Sessao s = sessao_do(cad);
        return resposta_ok({{"registro", mapa_registro(cad, cadastro::obter(s, cad, c.args.inteiro("registro_id")))}});
      },
  });
  t.registrar({
      .nome = "salvar_registro",
      .parametros = {obrigatorio("chave"), obrigatorio("dados")},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        const Cadastro& cad = cadastro_pedido(c);
        const Json& dados = c.args["dados"];
        // O grupo é conferido na empresa ativa antes de o usuário ser gravado na instalação: um
        // grupo inexistente não deixa usuário gravado pela metade.
        std::optional<std::optional<int64_t>> grupo;
        if (tem_grupo_virtual(cad) && dados.is_object() && dados.contains(CAMPO_GRUPO)) {
          Valor v = converter(*cad.campo(CAMPO_GRUPO), dados[CAMPO_GRUPO]);
          grupo.emplace(nulo(v) ? std::nullopt : std::optional<int64_t>(std::get<int64_t>(v)));
          if (*grupo) {
            Sessao e = database::nova_sessao();
            if (!e.obter("grupos_permissao", **grupo))
              throw CadastroInvalidoError("Grupo de permissão não encontrado nesta empresa.");
          }
        }
        if (eh_usuarios(cad) && dados.is_object() && dados.contains("id") && !dados["id"].is_null()) {
          us::MudancaDeAcesso m;
          m.desativar = dados.contains("ativo") && !verdade(dados["ativo"]);
          m.grupo = grupo;
          Argumentos id;
          id.definir("id", dados["id"]);
          conferir_mudanca(c, id.inteiro("id"), m);
        }
        cadastro::RegistroCompleto rc = [&] {
          Sessao s = sessao_do(cad);
          return cadastro::salvar(s, cad, dados);
        }();
        if (grupo) {
          Sessao e = database::nova_sessao();
          us::definir_grupo(e, rc.registro.id(), *grupo);
        }
        return resposta_ok({{"registro", mapa_registro(cad, rc)}});
      },
  });
  t.registrar({
      .nome = "definir_ativo_registro",
      .parametros = {obrigatorio("chave"), obrigatorio("registro_id"), obrigatorio("ativo")},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        const Cadastro& cad = cadastro_pedido(c);
        if (eh_usuarios(cad) && !verdade(c.args["ativo"]))
          conferir_mudanca(c, c.args.inteiro("registro_id"), {.desativar = true});
        Sessao s = sessao_do(cad);
        cadastro::definir_ativo(s, cad, c.args.inteiro("registro_id"), verdade(c.args["ativo"]));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "excluir_registro",
      .parametros = {obrigatorio("chave"), obrigatorio("registro_id")},
      .acao = acao_cadastro(),
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        const Cadastro& cad = cadastro_pedido(c);
        const int64_t id = c.args.inteiro("registro_id");
        if (eh_usuarios(cad)) conferir_mudanca(c, id, {.excluir = true});
        if (cad.modelo == "grupos_permissao") {
          Sessao e = database::nova_sessao();
          us::recusar_exclusao_de_grupo(e, id);
        }
        {
          Sessao s = sessao_do(cad);
          cadastro::excluir(s, cad, id);
        }
        // Os vínculos do usuário excluído saem de todas as empresas: ninguém herda o grupo dele.
        if (eh_usuarios(cad)) us::excluir_vinculos(id);
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "opcoes_referencia",
      .parametros = {obrigatorio("referencia")},
      // Chave desconhecida e papel desconhecido respondem `ok` false com a mensagem.
      .erros = erros_cadastro(),
      .corpo = [](Chamada& c) -> Json {
        const std::string ref = c.args.texto("referencia");
        bool instalacao = false;
        for (const Cadastro& cad : cadastro::cadastros())
          if (cad.chave == ref) instalacao = cad.banco == Banco::instalacao;
        Sessao s = instalacao ? database::nova_sessao_global() : database::nova_sessao();
        return resposta_ok({{"itens", cadastro::opcoes_referencia(s, ref)}});
      },
  });
}

}  // namespace quelta::api
