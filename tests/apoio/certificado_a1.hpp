// Apoio dos testes fiscais: um certificado A1 (PKCS#12) provisório gerado pelo OpenSSL, com a
// senha dada pelo teste (nada com senha fica no repositório).
//
//   apoio::gerar_certificado_a1(pasta / "a1.pfx", "s3nha", "LOJA TESTE LTDA:11222333000181", 90);
#pragma once

#include <filesystem>
#include <string>

namespace apoio {

// Chave EC P-256 e certificado autoassinado com o nome comum dado, válido de 30 dias atrás até
// `dias_validade` dias a partir de agora (negativo: já vencido). Falha: std::runtime_error.
void gerar_certificado_a1(const std::filesystem::path& arquivo, const std::string& senha,
                          const std::string& nome_comum, int dias_validade);

}  // namespace apoio
