// Apoio dos testes de acesso (ponte e serviço de usuários): uma instalação nova por teste numa
// pasta temporária (a de apoio::PastaDados; HOME também aponta para ela), com a senha inicial
// definida, e atalhos para criar usuários, grupos, vínculos e empresas.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "core/database/database.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/processo.hpp"

namespace apoio_acesso {

inline constexpr const char* SENHA_INICIAL = "Inicial#2026";

class Instalacao : public apoio::PastaDados {
 protected:
  Instalacao() : apoio::PastaDados("quelta_acesso_") {}
  void SetUp() override {
    apoio::PastaDados::SetUp();
    setenv("HOME", raiz.c_str(), 1);
    setenv(quelta::usuario_service::VARIAVEL_SENHA_INICIAL, SENHA_INICIAL, 1);
    quelta::usuario_service::detail::esquecer_falhas_de_login();
    quelta::database::inicializar_instalacao();
  }

  std::filesystem::path banco_instalacao() const { return pasta() / "quelta_instalacao.db"; }

  // Usuário gravado direto (sem o cadastro), com a senha dada e já sem a troca do primeiro acesso.
  int64_t criar_usuario(const std::string& nome, const std::string& login, const std::string& senha,
                        bool ativo = true) {
    quelta::database::Sessao g = quelta::database::nova_sessao_global();
    quelta::database::Registro u = g.novo("usuarios");
    u.definir("nome", quelta::Valor(nome));
    u.definir("login", quelta::Valor(login));
    u.definir("senha_hash", quelta::Valor(quelta::usuario_service::gerar_hash_senha(senha)));
    u.definir("ativo", quelta::Valor(ativo));
    u.definir("primeiro_acesso", quelta::Valor(false));
    g.commit();
    return u.id();
  }

  // O administrador inicial, criado agora e já sem a troca do primeiro acesso: para os testes
  // que entram como admin e não tratam dessa troca.
  void admin_sem_troca_de_senha() {
    quelta::database::Sessao g = quelta::database::nova_sessao_global();
    quelta::usuario_service::garantir_admin_inicial(g);
    auto admin = g.consulta("usuarios").onde("login", "=", quelta::Valor("admin")).primeiro();
    admin->definir("primeiro_acesso", quelta::Valor(false));
    g.commit();
  }

  // Grupo na empresa ativa.
  int64_t criar_grupo(const std::string& nome, const std::string& vevazo,
                      const std::string& pdv = "") {
    quelta::database::Sessao e = quelta::database::nova_sessao();
    quelta::database::Registro g = e.novo("grupos_permissao");
    g.definir("nome", quelta::Valor(nome));
    g.definir("permissoes_vevazo", quelta::Valor(vevazo));
    g.definir("permissoes_pdv", quelta::Valor(pdv));
    e.commit();
    return g.id();
  }

  void vincular(int64_t usuario, std::optional<int64_t> grupo) {
    quelta::database::Sessao e = quelta::database::nova_sessao();
    quelta::usuario_service::definir_grupo(e, usuario, grupo);
  }

  static quelta::database::DadosEmpresa empresa(const std::string& cnpj, const std::string& razao,
                                                bool ativo = true) {
    quelta::database::DadosEmpresa d;
    d.cnpj = cnpj;
    d.razao_social = razao;
    d.ativo = ativo;
    return d;
  }
};

}  // namespace apoio_acesso
