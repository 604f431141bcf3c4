// Operações da sessão do operador: entrar, sair, trocar a senha, o estado mostrado no topo da
// página, a lista e a troca de empresa e o catálogo de permissões para a tela de grupos.
#include <string>

#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/usuarios/rotulos_permissao.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace quelta::api {

namespace us = usuario_service;
using database::Registro;

namespace {

constexpr const char* VERSAO = "0.1.0";
constexpr const char* TERMINAL = "Videro";

// A linha do índice de empresas pelo id, só quando ativa (as inativas não são selecionáveis).
// Um id que nem é inteiro também não acha empresa.
std::optional<Registro> empresa_ativa_por_id(const Argumentos& a) {
  std::optional<int64_t> id;
  try {
    id = a.inteiro_opcional("empresa_id");
  } catch (const ArgumentoInvalidoError&) {
    return std::nullopt;
  }
  if (!id) return std::nullopt;
  database::Sessao g = database::nova_sessao_global();
  std::optional<Registro> e = g.obter("empresas_instaladas", *id);
  if (!e || !e->booleano("ativo")) return std::nullopt;
  return e;
}

Json lista(const std::vector<std::string>& v) {
  Json r = Json::array();
  for (const std::string& s : v) r.push_back(s);
  return r;
}

Json opcional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }

Json responder_status(Chamada& c) {
  std::optional<std::string> cnpj;
  std::optional<Registro> empresa;
  {
    database::Sessao g = database::nova_sessao_global();
    us::garantir_admin_inicial(g);
    cnpj = database::empresa_ativa_cnpj();
    // A linha do índice da empresa aberta, esteja ela ativa ou não.
    if (cnpj) empresa = g.consulta("empresas_instaladas").onde("cnpj", "=", Valor(*cnpj)).primeiro();
  }
  const std::optional<Registro>& operador = c.operador();
  database::Sessao e = database::nova_sessao();
  us::GrupoResolvido grupo =
      operador ? us::grupo_do_usuario(e, operador->id()) : us::GrupoResolvido(us::AcessoTotal{});
  Json r = Json::object();
  r["operador"] = operador ? operador->texto("nome") : std::string("—");
  r["terminal"] = TERMINAL;
  r["versao"] = VERSAO;
  // Lê o grupo personalizacao (criando a linha única quando falta).
  r["cor_primaria"] = sistema::cor_primaria(e);
  r["sessao"] = us::resumo(operador, us::ESCOPO_VEVAZO, grupo);
  r["acoes"] = lista(us::acoes_permitidas(operador, grupo));
  r["acoes_controladas"] = lista(us::acoes_controladas());
  r["empresa_ativa_id"] = empresa ? Json(empresa->id()) : Json(nullptr);
  // O nome e o CNPJ que o cabeçalho mostra são os dos dados da empresa, que o operador edita nas
  // configurações: gravados ali, aparecem já no próximo status. O índice da instalação só serve
  // quando a empresa ainda não tem os próprios dados preenchidos.
  std::optional<Registro> dados = e.consulta("empresas").primeiro();
  auto texto_de = [](const std::optional<Registro>& reg, const char* campo) -> std::optional<std::string> {
    if (!reg) return std::nullopt;
    std::optional<std::string> v = reg->texto_ou_nulo(campo);
    if (v && v->find_first_not_of(" \t") == std::string::npos) return std::nullopt;
    return v;
  };
  std::optional<std::string> razao = texto_de(dados, "razao_social");
  if (!razao) razao = texto_de(empresa, "razao_social");
  std::optional<std::string> cnpj_mostrado = texto_de(dados, "cnpj");
  if (!cnpj_mostrado) cnpj_mostrado = texto_de(empresa, "cnpj");
  r["empresa_razao_social"] = opcional_json(razao);
  r["empresa_cnpj"] = opcional_json(formatar_cnpj(cnpj_mostrado));
  return resposta_ok(std::move(r));
}

}  // namespace

void operacoes_sessao(Operacoes& t) {
  t.registrar({
      .nome = "entrar",
      .parametros = {obrigatorio("login"), obrigatorio("senha"), opcional("empresa_id", nullptr)},
      .livre = true,
      .erros = {erro<AutenticacaoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        // A empresa escolhida vale antes da autenticação e fica mesmo se ela falhar.
        if (!c.args["empresa_id"].is_null()) {
          std::optional<Registro> empresa = empresa_ativa_por_id(c.args);
          if (!empresa) return resposta_erro("Empresa não encontrada.");
          database::selecionar_empresa(empresa->texto("cnpj"));
        }
        std::optional<Registro> usuario;
        {
          database::Sessao g = database::nova_sessao_global();
          us::garantir_admin_inicial(g);
          // Uma falha aqui sai como AutenticacaoError antes de tocar no operador: quem estava
          // autenticado continua.
          usuario = us::autenticar(g, c.args.texto("login"), c.args.texto("senha"));
        }
        c.estado.operador.store(operador_de(*usuario));
        // Uma empresa posta no índice por fora desde a partida ganha aqui os vínculos de acesso.
        us::conciliar_empresas();
        database::Sessao e = database::nova_sessao();
        us::GrupoResolvido grupo = us::grupo_do_usuario(e, usuario->id());
        Json r = us::resumo(usuario, us::ESCOPO_VEVAZO, grupo);
        r["acoes"] = lista(us::acoes_permitidas(usuario, grupo));
        r["acoes_controladas"] = lista(us::acoes_controladas());
        return mesclar(r);
      },
  });
  t.registrar({
      .nome = "sair",
      .livre = true,
      .corpo = [](Chamada& c) -> Json {
        c.estado.operador.store(nullptr);
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "trocar_senha",
      .parametros = {obrigatorio("senha_atual"), obrigatorio("nova")},
      .mensagem_sem_login = "Ninguém está autenticado.",
      .antes_da_troca_de_senha = true,
      // Senha atual errada ou nova senha fraca: `ok` false com a mensagem, sem requer_login (o
      // operador continua autenticado e a página fica no diálogo de troca).
      .erros = {erro<AutenticacaoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao g = database::nova_sessao_global();
        us::trocar_senha(g, c.operador()->id(), c.args.texto("senha_atual"), c.args.texto("nova"));
        return resposta_ok();
      },
  });
  t.registrar({
      .nome = "status",
      .livre = true,
      .corpo = responder_status,
  });
  t.registrar({
      .nome = "listar_empresas_instaladas",
      .livre = true,
      .corpo = [](Chamada&) -> Json {
        Json empresas = Json::array();
        for (const Registro& e : database::listar_empresas()) {
          Json item = Json::object();
          item["id"] = e.id();
          item["cnpj"] = e.texto("cnpj");
          item["razao_social"] = e.texto("razao_social");
          empresas.push_back(std::move(item));
        }
        return resposta_ok({{"empresas", std::move(empresas)}});
      },
  });
  t.registrar({
      .nome = "trocar_empresa",
      .parametros = {obrigatorio("empresa_id")},
      // CNPJ gravado fora do formato: a troca é recusada com a mensagem e nada muda.
      .erros = {erro<ValorInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        std::optional<Registro> empresa = empresa_ativa_por_id(c.args);
        if (!empresa) return resposta_erro("Empresa não encontrada.");
        database::selecionar_empresa(empresa->texto("cnpj"));
        return responder_status(c);
      },
  });
  t.registrar({
      .nome = "permissoes_disponiveis",
      .livre = true,
      .corpo = [](Chamada&) -> Json {
        Json catalogo = Json::object();
        for (const us::GrupoDeChaves& g : us::PERMISSOES) {
          Json chaves = Json::array();
          for (std::string_view k : g.chaves) chaves.push_back(std::string(k));
          Json item = Json::object();
          item["grupo"] = std::string(g.rotulo);
          item["chaves"] = std::move(chaves);
          catalogo[std::string(g.escopo)].push_back(std::move(item));
        }
        return resposta_ok({{"catalogo", std::move(catalogo)}});
      },
  });
  // Os nomes que a tela de grupos mostra ao lado de cada caixa, para as chaves do catálogo.
  t.registrar({
      .nome = "rotulos_permissao",
      .corpo = [](Chamada&) -> Json {
        Json rotulos = Json::object();
        for (const us::GrupoDeChaves& g : us::PERMISSOES)
          for (std::string_view k : g.chaves) rotulos[std::string(k)] = us::rotulo_exibicao(k);
        return resposta_ok({{"rotulos", std::move(rotulos)}});
      },
  });
}

}  // namespace quelta::api
