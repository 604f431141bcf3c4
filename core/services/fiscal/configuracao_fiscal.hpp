// A configuração fiscal a partir do banco: lê o cadastro da empresa (primeira linha de
// `empresas`), entrega os dados a core/acbr/config e devolve as conferências, os arquivos de
// configuração das bibliotecas e os resumos do que falta para emitir.
//
//   database::Sessao s = database::nova_sessao();
//   fs::path ini = fiscal::gerar_ini(s, "65");   // ConfiguracaoFiscalError quando falta algo
//
// Cada função usa a sessão que recebe e não grava no banco.
#pragma once

#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>

#include "core/acbr/config.hpp"
#include "core/database/registro.hpp"
#include "core/database/sessao.hpp"

namespace quelta::fiscal {

// "fiscal" na pasta de dados, criada (com o que faltar acima) a cada pedido; uma para todas as
// empresas da instalação.
std::filesystem::path diretorio_fiscal();

// O cadastro da empresa nos campos que a configuração fiscal usa; vazio sem cadastro.
std::optional<acbr::EmpresaFiscal> empresa_fiscal(database::Sessao& s);
std::optional<database::Registro> registro_empresa(database::Sessao& s);

// Conferências antes de emitir; devolvem o cadastro da empresa.
database::Registro validar_para_emissao(database::Sessao& s);
database::Registro validar_para_emissao_nfse(database::Sessao& s);

// Escrevem o arquivo de configuração na pasta fiscal e devolvem o caminho.
std::filesystem::path gerar_ini(database::Sessao& s, std::string_view modelo = "55");
std::filesystem::path gerar_ini_nfse(database::Sessao& s);

nlohmann::json resumo_configuracao(database::Sessao& s);
nlohmann::json resumo_configuracao_nfse(database::Sessao& s);

}  // namespace quelta::fiscal
