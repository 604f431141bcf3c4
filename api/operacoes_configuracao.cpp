// Operações dos grupos de configuração: o esquema (livre, serve à tela antes do login), a leitura
// e a gravação, guardadas por "configuracao:" + chave. Nenhuma resposta leva uma senha.
#include "api/areas.hpp"
#include "core/database/database.hpp"
#include "core/comum/texto.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/sistema/backup_service.hpp"
#include "core/services/sistema/tarefa_service.hpp"
#include "core/services/usuarios/usuario_service.hpp"

namespace quelta::api {

namespace {

// "configuracao:" + a chave como o catálogo de grupos a escreve; desconhecida é recusada.
RegraAcao acao_configuracao() {
  return acao_com_argumento(
      "configuracao:", "chave",
      chaves_de_catalogo([](std::string_view k) { return sistema::obter_configuracao(k).chave; },
                         [] {
                           std::vector<std::string> r;
                           for (const auto& c : sistema::configuracoes()) r.push_back(c.chave);
                           return r;
                         }));
}

// Depois de gravar o grupo `empresa` da empresa aberta: o índice de empresas passa a ter a razão
// social e o nome fantasia gravados (o topo da página mostra o índice), pelo cadastro de empresas
// que cuida dos vínculos de acesso. Um CNPJ diferente do da empresa aberta não muda o índice: os
// dados desta empresa estão no arquivo deste CNPJ.
void atualizar_indice(const database::Registro& empresa) {
  std::optional<std::string> ativa = database::empresa_ativa_cnpj();
  if (!ativa || texto::apenas_digitos(empresa.texto("cnpj")) != *ativa) return;
  database::DadosEmpresa d;
  d.cnpj = *ativa;
  d.razao_social = empresa.texto("razao_social");
  d.nome_fantasia = empresa.texto_ou_nulo("nome_fantasia");
  d.inscricao_estadual = empresa.texto_ou_nulo("inscricao_estadual");
  d.inscricao_municipal = empresa.texto_ou_nulo("inscricao_municipal");
  usuario_service::registrar_empresas({d});
}

}  // namespace

void operacoes_configuracao(Operacoes& t) {
  t.registrar({
      .nome = "esquema_configuracao",
      .parametros = {obrigatorio("chave")},
      .livre = true,
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        return resposta_ok(sistema::esquema_configuracao(c.args.texto("chave")));
      },
  });
  t.registrar({
      .nome = "ler_configuracao",
      .parametros = {obrigatorio("chave")},
      .acao = acao_configuracao(),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        return resposta_ok({{"dados", sistema::ler_configuracao(s, c.args.texto("chave"))}});
      },
  });
  t.registrar({
      .nome = "salvar_configuracao",
      .parametros = {obrigatorio("chave"), obrigatorio("dados")},
      .acao = acao_configuracao(),
      .erros = {erro<SistemaInvalidoError>(), erro<ArgumentoInvalidoError>()},
      .corpo = [](Chamada& c) -> Json {
        database::Sessao s = database::nova_sessao();
        const std::string chave = c.args.texto("chave");
        // A linha gravada não volta: ela guarda senhas.
        const database::Registro linha = sistema::salvar_configuracao(s, chave, c.args["dados"]);
        if (chave == "empresa") atualizar_indice(linha);
        Json resposta = resposta_ok();
        if (std::string aviso = sistema::aviso_configuracao(chave, linha); !aviso.empty())
          resposta["aviso"] = aviso;
        if (chave != "agendamento_backup") return resposta;
        // O agendamento gravado vira tarefas do agendador do sistema; a recusa dele não desfaz a
        // gravação, vai como aviso.
        try {
          tarefa_service::sincronizar(registro_json(linha), sistema::banco_em_uso(s));
        } catch (const tarefa_service::TarefaAgendadaError& e) {
          return resposta_ok({{"aviso", std::string("Configuração salva, mas: ") + e.what()}});
        }
        return resposta;
      },
  });
}

}  // namespace quelta::api
