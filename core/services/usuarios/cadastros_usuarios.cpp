// Entradas de usuários e grupos de permissão. Os usuários vivem no banco da instalação e valem
// para todas as empresas; o grupo de um usuário é da empresa, por isso é um campo virtual aqui,
// preenchido e gravado pela ponte no vínculo da empresa ativa.
#include "core/services/cadastros/cadastro_regras.hpp"
#include "core/services/cadastros_areas.hpp"

namespace quelta::cadastro {

// Both entries use designated initializers, so a member left out keeps its default and the members
// must follow their declaration order to compile. The password field is virtual because what
// usuario_service writes to the user's row is senha_hash, a derived value, and not the typed text.
// The group field has its place in permissoes_usuario_empresa, the table that definir_grupo
// writes. ultimo_login is read-only here because autenticar stamps it at each successful login.
std::vector<Cadastro> cadastros_usuarios() {
  // The name grupos_permissao, both key and model of the second entry, is what the first entry's
  // reference field points to, so the two must change together. In the fields of type
  // "permissoes", referencia holds a scope of the PERMISSOES catalogue instead, and the field
  // names are the columns that usuario_service::permissoes splits at commas. Only the user entry
  // sets banco and regras_especificas; the group entry keeps the defaults, and usuario_service
  // reads groups through the company's session.
  return {
      Cadastro{
          .chave = "usuarios",
          .modelo = "usuarios",
          .titulo = "Gerenciar Usuários",
          .singular = "Usuário",
          .campo_rotulo = "nome",
          .campos =
              {
                  {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
                  {.nome = "login", .rotulo = "Login", .obrigatorio = true},
                  {.nome = "email", .rotulo = "E-mail"},
                  {.nome = "grupo_permissao_id",
                   .rotulo = "Grupo de permissão nesta empresa (em branco = acesso total)",
                   .tipo = "referencia",
                   .referencia = "grupos_permissao",
                   .largura = 2,
                   .virtual_ = true},
                  {.nome = "senha",
                   .rotulo = "Senha (deixe em branco para manter)",
                   .tipo = "senha",
                   .virtual_ = true},
                  {.nome = "primeiro_acesso",
                   .rotulo = "Exigir troca de senha no próximo acesso",
                   .tipo = "booleano",
                   .padrao = true},
                  {.nome = "suporte", .rotulo = "Usuário de suporte", .tipo = "booleano"},
                  {.nome = "ultimo_login", .rotulo = "Último acesso", .tipo = "data",
                   .somente_leitura = true},
                  {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
              },
          .colunas = {"nome", "login", "email", "grupo_permissao_id", "ultimo_login"},
          .ordenar_por = "nome",
          .campos_busca = {"nome", "login", "email"},
          .banco = Banco::instalacao,
          .regras_especificas = regras::normalizar_usuario,
      },
      Cadastro{
          .chave = "grupos_permissao",
          .modelo = "grupos_permissao",
          .titulo = "Gerenciar Grupos de Permissão",
          .singular = "Grupo",
          .campo_rotulo = "nome",
          .campos =
              {
                  {.nome = "nome", .rotulo = "Nome", .obrigatorio = true, .largura = 2},
                  {.nome = "descricao", .rotulo = "Descrição", .tipo = "textarea", .largura = 2},
                  {.nome = "permissoes_vevazo",
                   .rotulo = "Permissões do Zivozo",
                   .tipo = "permissoes",
                   .referencia = "vevazo",
                   .secao = "Permissões",
                   .largura = 2},
                  {.nome = "permissoes_pdv",
                   .rotulo = "Permissões do PDV",
                   .tipo = "permissoes",
                   .referencia = "pdv",
                   .secao = "Permissões",
                   .largura = 2},
                  {.nome = "ativo", .rotulo = "Ativo", .tipo = "booleano", .padrao = true},
              },
          .colunas = {"nome", "descricao"},
          .ordenar_por = "nome",
          .campos_busca = {"nome", "descricao"},
      },
  };
}

}  // namespace quelta::cadastro
