// A configuração que as bibliotecas fiscais leem ao inicializar: as conferências do cadastro da
// empresa antes de emitir (com as mensagens ao usuário), os arquivos acbrlib_nfe_55.ini,
// acbrlib_nfe_65.ini e acbrlib_nfse.ini escritos de novo a cada operação, e os resumos do que
// falta. Recebe os dados da empresa já lidos (EmpresaFiscal) e a pasta fiscal: quem lê o banco
// é o serviço fiscal.
//
//   acbr::validar_para_emissao(empresa);                       // ConfiguracaoFiscalError
//   fs::path ini = acbr::gerar_ini(empresa, "65", pasta_fiscal);
//
// Funções puras sobre os argumentos, mais a escrita dos arquivos; de qualquer thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/comum/erros.hpp"

namespace quelta::acbr {

// Conferência do cadastro que impede a emissão; a mensagem diz o que preencher e onde.
class ConfiguracaoFiscalError : public ValorInvalidoError {
 public:
  using ValorInvalidoError::ValorInvalidoError;
};

// Os campos do cadastro da empresa que a configuração fiscal usa; texto ausente é vazio.
struct EmpresaFiscal {
  std::string razao_social, nome_fantasia, cnpj, inscricao_estadual, inscricao_municipal;
  std::string telefone, email;
  std::string logradouro, numero, complemento, bairro, cidade, uf, cep, codigo_ibge_municipio;
  std::string caminho_certificado;
  int64_t ambiente_nfe = 0, nfse_ambiente = 0;
  int64_t serie_nfe = 0, proximo_numero_nfe = 0, serie_nfce = 0, proximo_numero_nfce = 0;
  bool nfe_55 = false, nfce_65 = false, nfse_ativa = false;
  // O CSC só é conferido (preenchido ou não): nunca vai para o arquivo.
  std::string csc, id_token;
  std::string impressora_nfe, impressora_nfce;
  std::string nfse_padrao, serie_rps;
  int64_t proximo_numero_rps = 0;
};

// Sem empresa (nullopt): "Cadastre os dados da empresa antes de emitir.".
void validar_para_emissao(const std::optional<EmpresaFiscal>& empresa);
void validar_para_emissao_nfse(const std::optional<EmpresaFiscal>& empresa);

// Texto de acbrlib_nfe_{modelo}.ini (sem conferir nada); modelo "55" ou "65".
std::string texto_ini(const EmpresaFiscal& empresa, std::string_view modelo, const std::filesystem::path& pasta_fiscal);
std::string texto_ini_nfse(const EmpresaFiscal& empresa, const std::filesystem::path& pasta_fiscal);

// Confere, cria as subpastas schemas, xml, pdf e logs e grava o arquivo; devolve o caminho.
// Modelo fora de "55" e "65": ConfiguracaoFiscalError (o modelo entra no nome do arquivo).
std::filesystem::path gerar_ini(const std::optional<EmpresaFiscal>& empresa, std::string_view modelo,
                                const std::filesystem::path& pasta_fiscal);
std::filesystem::path gerar_ini_nfse(const std::optional<EmpresaFiscal>& empresa,
                                     const std::filesystem::path& pasta_fiscal);

// Resumos para a tela (nunca falham): pronta, pendencias e os dados de numeração e ambiente.
nlohmann::json resumo_configuracao(const std::optional<EmpresaFiscal>& empresa,
                                   const std::filesystem::path& pasta_fiscal);
nlohmann::json resumo_configuracao_nfse(const std::optional<EmpresaFiscal>& empresa);

}  // namespace quelta::acbr
